// The edit's length limit: it stops typing, never a text the program sets.

#include "platform/lcl/edit.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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

TEST_F(EditTest, NoLimitTakesAnyLength)
{
    edit->SetMaxLength(0);
    QTest::keyClicks(edit, Repeat('3', 80));
    EXPECT_EQ(edit->text().size(), 80);
}

}  // namespace
