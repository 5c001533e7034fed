#include "screen/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

std::string GetClipboardText()
{
    // Without the application object there is no clipboard to open.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // Only real plain text counts: QMimeData::hasText() would also accept links.
    if (!data || !data->hasFormat(QStringLiteral("text/plain")))
        return {};
    QString text = data->text();
    // The clipboard's text is a zero-terminated string; what follows a NUL is not part of it.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text.toStdString();
}
