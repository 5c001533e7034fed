/*
 * Tests the About window (TForm2). The first tests check its bilingual text line by line and the
 * version line placed in front of it. The fixture tests check where the caret and the scroll bar
 * end up when the window opens in English or in Italian, and that the window takes the main
 * window's current rectangle. The last test checks the window's fixed layout. The Qt widgets need
 * a QApplication, and the global QtEnvironment makes one before any test runs. Two local helpers
 * split the memo text on CR LF and count substrings.
 */
#include "platform/lcl/window_switching.h"
#include "screen/about_form.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registering the environment at namespace scope makes it run before the first test; googletest
// owns the environment, and the pointer is kept only so the call happens during static
// initialisation.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Splits on "\r\n" only, so a lone "\n" stays inside a line. "a\r\nb" gives {"a","b"}, and a text
// ending in CR LF gives a final empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t crlf = text.find("\r\n", from);
        lines.push_back(text.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from));
        if (crlf == std::string::npos)
            return lines;
        from = crlf + 2;
    }
}

// The next search starts one past the last match, so overlapping matches count: "aaa" holds "aa"
// twice.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Twenty-six "=" characters, the line that separates the header from each language part.
const std::string Separator(26, '=');

TEST(AboutText, ItalianPartThenEnglishPartInTheirOrder)
{
    TForm2 form;
    const std::vector<std::string> lines = Lines(form.Text());
    ASSERT_EQ(lines.size(), 60u);
    // Title, the maker's two lines, separator, Italian marker, 21 help lines,
    // notes heading with four notes, separator, English marker, title, 21 help
    // lines, notes heading (trailing blank) with four notes.
    EXPECT_NE(lines[0].find("Quellmark"), std::string::npos);
    EXPECT_NE(lines[1].find("progetto Quellmark"), std::string::npos);
    EXPECT_EQ(lines[3], Separator);
    EXPECT_EQ(lines[4], "ITALIANO");
    EXPECT_EQ(lines[26], "N O T E:");
    EXPECT_EQ(lines[31], Separator);
    EXPECT_EQ(lines[32], "ENGLISH");
    EXPECT_NE(lines[33].find("Quellmark"), std::string::npos);
    EXPECT_EQ(lines[55], "N O T E: ");
    // Because Lines yields an empty last line for a trailing CR LF, this also shows that the text
    // does not end with one.
    for (const std::string& line : lines)
        EXPECT_FALSE(line.empty());

    // The same topics in the same order in both parts: spot-check three of them.
    const int italianHelp = 5, englishHelp = 34;
    // Offsets are taken from each part's first help line: 5+11=16 in Italian and 34+11=45 in
    // English hold the position-format line.
    EXPECT_NE(lines[italianHelp + 1].find("Get POS"), std::string::npos);
    EXPECT_NE(lines[englishHelp + 1].find("Get POS"), std::string::npos);
    EXPECT_NE(lines[italianHelp + 11].find("[long.xxxxx,lat.xxxxx]"), std::string::npos);
    EXPECT_NE(lines[englishHelp + 11].find("[long.xxxxx,lat.xxxxx]"), std::string::npos);
    EXPECT_NE(lines[italianHelp + 14].find("\"Set ComPort\""), std::string::npos);
    EXPECT_NE(lines[englishHelp + 14].find("\"Set ComPort\""), std::string::npos);
    EXPECT_NE(lines[italianHelp + 20].find("MyDocuments"), std::string::npos);
    EXPECT_NE(lines[englishHelp + 20].find("MyDocuments"), std::string::npos);

    // The English marker rule depends on the capitals occurring once only.
    EXPECT_EQ(Count(form.Text(), "ENGLISH"), 1u);
    // Accented Italian letters come through intact.
    EXPECT_NE(form.Text().find("città"), std::string::npos);
}

TEST(AboutText, VersionLineGoesInFrontOfTheText)
{
    TForm2 form;
    const std::string before = form.Text();
    // The version line keeps its trailing space and gets a CR LF of its own in front of the
    // unchanged text.
    form.PrefixText(AboutVersionLine);
    EXPECT_EQ(form.Text(), std::string("Quellmark 1.8 d \r\n") + before);
    EXPECT_EQ(Lines(form.Text())[0], "Quellmark 1.8 d ");
}

class AboutWindowTest : public ::testing::Test {
protected:
    AboutWindowTest()
    {
        mainWindow.move(40, 50);
        // 240×209 fits the About layout: the memo is 190 rows tall, and the label starting at 192
        // with height 17 ends at 209.
        mainWindow.resize(240, 209);
        mainWindow.show();
        // Every fixture test starts with the version line as the first line, which
        // ItalianOpeningShowsTheTop reads back.
        form.PrefixText(AboutVersionLine);
    }
    int Caret() const { return form.Memo1->textCursor().position(); }
    int Scroll() const { return form.Memo1->verticalScrollBar()->value(); }
    bool CaretInView() const
    {
        // The caret counts as in view only if its whole rectangle lies inside the memo's viewport.
        return form.Memo1->viewport()->rect().contains(form.Memo1->cursorRect());
    }

    QWidget mainWindow;
    TForm2 form;
};

TEST_F(AboutWindowTest, EnglishOpeningPutsTheCaretAfterTheMarkersFirstLetterInView)
{
    form.ShowEnglishPart();
    OpenOverMainWindow(&form, &mainWindow);
    const QTextCursor caret = form.Memo1->textCursor();
    EXPECT_EQ(caret.block().text(), QStringLiteral("ENGLISH"));
    // Position 1 in the "ENGLISH" block means the caret sits just after its "E", with nothing
    // selected.
    EXPECT_EQ(caret.positionInBlock(), 1);
    EXPECT_FALSE(caret.hasSelection());
    EXPECT_GT(Scroll(), 0);
    EXPECT_TRUE(CaretInView());
}

TEST_F(AboutWindowTest, ItalianOpeningShowsTheTop)
{
    OpenOverMainWindow(&form, &mainWindow);
    EXPECT_EQ(Caret(), 0);
    EXPECT_EQ(Scroll(), 0);
    EXPECT_EQ(form.Memo1->cursorForPosition(QPoint(2, 2)).block().text(), QStringLiteral("Quellmark 1.8 d "));
}

TEST_F(AboutWindowTest, ItalianOpeningLeavesCaretAndScrollWhereTheyWere)
{
    form.ShowEnglishPart();
    OpenOverMainWindow(&form, &mainWindow);
    const int caret = Caret(), scroll = Scroll();
    form.close();
    EXPECT_FALSE(form.isVisible());
    // ShowEnglishPart is not called again, so this opening is Italian and must leave both values
    // as the English opening set them.
    OpenOverMainWindow(&form, &mainWindow);  // Italian now: no caret step
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Caret(), caret);
    EXPECT_EQ(Scroll(), scroll);
}

TEST_F(AboutWindowTest, CaretGoesToTheTopWithoutAMarker)
{
    // The English here is in lower case, so the capital marker is missing, and the caret set at 10
    // must go back to 0.
    form.SetText("Quellmark 1.8 d \r\nsolo italiano\r\nEnglish in small letters");
    QTextCursor cursor = form.Memo1->textCursor();
    cursor.setPosition(10);
    form.Memo1->setTextCursor(cursor);
    form.ShowEnglishPart();
    EXPECT_EQ(Caret(), 0);
}

TEST_F(AboutWindowTest, OpensOverTheMainWindowsCurrentRectangle)
{
    struct Case {
        int left, top, width, height;
    };
    for (const Case& c : {Case{40, 50, 240, 209}, Case{120, 30, 300, 260}, Case{0, 0, 200, 180}}) {
        mainWindow.move(c.left, c.top);
        mainWindow.resize(c.width, c.height);
        OpenOverMainWindow(&form, &mainWindow);
        EXPECT_EQ(form.x(), mainWindow.x());
        EXPECT_EQ(form.y(), mainWindow.y());
        EXPECT_EQ(form.width(), c.width);
        EXPECT_EQ(form.height(), c.height);
        EXPECT_TRUE(form.isVisible());
        // The window is hidden after each case so that every opening starts from a hidden window.
        form.hide();
    }
}

TEST(AboutWindow, LayoutOfTheWindow)
{
    TForm2 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(form.Memo1->geometry(), QRect(0, 0, 240, 190));
    EXPECT_TRUE(form.Memo1->isReadOnly());
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The memo's base colour is a pale yellow, RGB 255, 255, 230.
    EXPECT_EQ(form.Memo1->palette().color(QPalette::Base), QColor(255, 255, 230));
    EXPECT_EQ(form.Memo1->font().pixelSize(), 11);
    EXPECT_EQ(form.Label1->geometry(), QRect(4, 192, 233, 17));
    EXPECT_TRUE(form.Label1->text().isEmpty());
    EXPECT_EQ(form.Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.Label1->font().pixelSize(), 13);
    EXPECT_TRUE(form.Label1->font().bold());
}

}  // namespace
