// The edit's length limit: it stops typing, never a text the program sets. A
// text the program sets shows from its first character.

#include "platform/lcl/edit.h"
#include "tests/gui/qt_environment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QString Repeat(char c, int n) { return QString(n, QChar::fromLatin1(c)); }

class EditTest : public ::testing::Test {
protected:
    EditTest()
    {
        window.resize(240, 189);
        edit = new TEdit(&window);
        edit->setGeometry(134, 84, 82, 21);
        edit->SetMaxLength(50);
        window.show();
        edit->setFocus();
    }

    QWidget window;
    TEdit* edit = nullptr;
};

TEST_F(EditTest, ProgramTextIsKeptWholeWhateverItsLength)
{
    EXPECT_EQ(edit->MaxLength(), 50);
    const QString stored = QStringLiteral("0.0000000000000000000000000000000000000000000000000455");
    ASSERT_EQ(stored.size(), 54);
    edit->setText(stored);
    EXPECT_EQ(edit->text(), stored);
    edit->setText(Repeat('9', 300));
    EXPECT_EQ(edit->text().size(), 300);
    edit->insert(QStringLiteral("1"));  // the program's insert is not typing either
    EXPECT_EQ(edit->text().size(), 301);
}

struct TypingCase {
    const char* name;
    int startLength;   // characters of '1' the program put there first
    bool selectAll;    // the user selects the whole text before typing
    const char* typed; // keys, '<' stands for Backspace
    int wantLength;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class Typing : public EditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, StopsAtTheLimitUnlessTheTextGetsShorter)
{
    const TypingCase& c = GetParam();
    edit->setText(Repeat('1', c.startLength));
    if (c.selectAll)
        edit->selectAll();
    else
        edit->end(false);
    for (const char* k = c.typed; *k; ++k) {
        if (*k == '<')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, QString(QChar::fromLatin1(*k)));
    }
    EXPECT_EQ(edit->text().size(), c.wantLength) << edit->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Typing,
    ::testing::Values(TypingCase{"EmptyFieldTakesFifty", 0, false, "1234567890123456789012345678901234567890"
                                                                  "1234567890ABCDE", 50},
                      TypingCase{"ShortFieldGrowsToFifty", 45, false, "123456789", 50},
                      TypingCase{"FullFieldRefusesMore", 50, false, "7", 50},
                      TypingCase{"LongStoredTextRefusesMore", 54, false, "7", 54},
                      TypingCase{"LongStoredTextMayShrink", 54, false, "<<", 52},
                      TypingCase{"ShrunkTextStillAboveLimitRefusesGrowth", 54, false, "<7", 53},
                      TypingCase{"ShrunkBelowLimitGrowsToFifty", 54, false, "<<<<<<123456", 50},
                      TypingCase{"ReplacingALongSelection", 54, true, "45.5", 4}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, PastedTextThatWouldGoPastTheLimitIsRefused)
{
    QGuiApplication::clipboard()->setText(Repeat('2', 10));
    edit->setText(Repeat('1', 45));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), Repeat('1', 45));

    edit->setText(Repeat('1', 40));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), Repeat('1', 40) + Repeat('2', 10));
}

// The field's context menu, opened as a right click opens it, and its Paste.
void PasteFromContextMenu(QLineEdit* field)
{
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Paste"))) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
            return;
        }
    }
    FAIL() << "no Paste in the context menu";
}

// A paste through a filter is the user's input: the limit holds for the text
// the filter gives back, from the paste keys and from the context menu alike.
TEST_F(EditTest, FilteredPasteKeepsTheLimit)
{
    edit->SetPasteFilter([](const QString& text) { return text.trimmed(); });
    QGuiApplication::clipboard()->setText(QStringLiteral("  22222  "));
    for (const bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "context menu" : "Ctrl+V");
        edit->setText(Repeat('1', 45));
        for (const char* paste : {"the trimmed text fits", "the same again would go past the limit"}) {
            edit->end(false);
            if (menu)
                PasteFromContextMenu(edit);
            else
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->text().toStdString(), (Repeat('1', 45) + Repeat('2', 5)).toStdString()) << paste;
        }
    }
}

TEST_F(EditTest, NoLimitTakesAnyLength)
{
    edit->SetMaxLength(0);
    QTest::keyClicks(edit, Repeat('3', 80));
    EXPECT_EQ(edit->text().size(), 80);
}

// What the field shows in its left part: the field painted as it is on screen,
// cut to the width that holds the first characters.
QImage LeftPart(QLineEdit* field, int width)
{
    return field->grab().toImage().copy(0, 0, width, field->height());
}

// A coordinate of 17 characters is wider than the 82-pixel field: it shows from
// its first digit, as the handheld's edit box showed it, whichever way it is set.
TEST_F(EditTest, TextSetByTheProgramShowsFromItsFirstCharacter)
{
    const QString longText = QStringLiteral("45.46420312345678");
    const QString head = QStringLiteral("45.46420");  // wider than the part compared
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A second field without the focus, so that no blinking cursor is painted.
    auto* other = new TEdit(&window);
    other->setGeometry(134, 104, 82, 21);
    other->show();
    ASSERT_GT(other->fontMetrics().horizontalAdvance(longText), other->width()) << "the text must not fit";
    other->setText(head);
    const QImage shownHead = LeftPart(other, 30);

    QLineEdit* asQLineEdit = other;
    const std::function<void()> ways[] = {
        [&] { other->setText(longText); },
        [&] { other->setText(longText); },  // the same text again
        [&] { asQLineEdit->setText(longText + QStringLiteral("9")); },
    };
    for (const auto& setText : ways) {
        other->setText(QString());
        setText();
        EXPECT_EQ(other->cursorPosition(), 0);
        EXPECT_EQ(LeftPart(other, 30), shownHead) << "the field shows the last digits";
    }
    // The same for the field that has the input focus.
    edit->setText(longText);
    edit->setText(longText);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

// Typing is not the program's text: the cursor stays after what was typed.
TEST_F(EditTest, TypingKeepsTheCursorWhereTheUserTypes)
{
    edit->setText(QStringLiteral("45.46"));
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("42031"));
    EXPECT_EQ(edit->text(), QStringLiteral("45.4642031"));
    EXPECT_EQ(edit->cursorPosition(), 10);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->cursorPosition(), 9);
}

}  // namespace
