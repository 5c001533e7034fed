/*
 * Checks that GetClipboardText gives only the clipboard's plain-text format, as UTF-8 ending at
 * the first NUL, and an empty string when no plain text is there. Each ClipboardCase carries a
 * factory for fresh QMimeData. The test puts other text on the clipboard first, then sets or
 * clears it, and compares the result. The environment registered below runs for every test in the
 * program.
 */
#include "screen/clipboard_text.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Registering at namespace scope runs during static initialisation, before any test starts.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct ClipboardCase {
    const char* name;
    // A factory rather than an object, because QClipboard::setMimeData takes ownership of the data
    // it gets, so each run needs a new QMimeData.
    std::function<QMimeData*()> content;  // null: the clipboard is cleared
    std::string expected;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ClipboardCase& c, std::ostream* os) { *os << c.name; }

QMimeData* Text(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

class ClipboardText : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardText, GivesThePlainTextOrNothing)
{
    const ClipboardCase& c = GetParam();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Something else first, so that a case that sets nothing cannot pass by luck.
    clipboard->setText(QStringLiteral("left over"));
    if (c.content)
        clipboard->setMimeData(c.content());
    else
        clipboard->clear();
    EXPECT_EQ(GetClipboardText(), c.expected);
}

// In StopsAtNul, fromUtf16 with length 12 keeps the NUL inside the QString ("45.1" is 4
// characters, NUL 1, "garbage" 7), so the expected "45.1" shows the result stops at the NUL. The
// last lambda names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardText,
    ::testing::Values(
        ClipboardCase{"Position", [] { return Text(QStringLiteral("9.189982,45.464203")); }, "9.189982,45.464203"},
        ClipboardCase{"PositionInBrackets", [] { return Text(QStringLiteral("[9.18,45.46]")); }, "[9.18,45.46]"},
        ClipboardCase{"Empty", nullptr, ""},
        ClipboardCase{"EmptyText", [] { return Text(QString()); }, ""},
        ClipboardCase{"NonAsciiAsUtf8", [] { return Text(QStringLiteral(u"città €")); }, "citt\xC3\xA0 \xE2\x82\xAC"},
        ClipboardCase{"StopsAtNul", [] { return Text(QString::fromUtf16(u"45.1\0garbage", 12)); }, "45.1"},
        ClipboardCase{"LinksOnly",
                      [] {
                          auto* data = new QMimeData;
                          data->setUrls({QUrl(QStringLiteral("https://example.org/"))});
                          return data;
                      },
                      ""},
        ClipboardCase{"PictureOnly",
                      [] {
                          auto* data = new QMimeData;
                          QImage picture(4, 4, QImage::Format_RGB32);
                          picture.fill(QColor(10, 20, 30));
                          data->setImageData(picture);
                          return data;
                      },
                      ""},
        ClipboardCase{"FormattedTextOnly",
                      [] {
                          auto* data = new QMimeData;
                          // The digits here sit only inside HTML, so an empty result shows the
                          // markup format is never read as text.
                          data->setHtml(QStringLiteral("<b>9.18,45.46</b>"));
                          return data;
                      },
                      ""},
        ClipboardCase{"PlainTextBesideOtherFormats",
                      [] {
                          // Plain text and HTML side by side: the expected plain text shows that
                          // the plain format wins.
                          QMimeData* data = Text(QStringLiteral("9.18,45.46"));
                          data->setHtml(QStringLiteral("<b>other</b>"));
                          return data;
                      },
                      "9.18,45.46"}),
    [](const ::testing::TestParamInfo<ClipboardCase>& info) { return std::string(info.param.name); });

}  // namespace
