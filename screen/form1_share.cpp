// TForm1: sending the current position by SMS, showing the target on a web
// map, and importing points of interest as favourites. Links go to the user's
// own programs through xdg-open (platform/link_opener.h).
#include "screen/form1.h"

#include "core/ini_file.h"
#include "core/shared_state.h"
#include "favorites/form4.h"
#include "favorites/poi_import.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/wait_cursor.h"
#include "platform/link_opener.h"
#include "platform/message_box.h"
#include "platform/utf16.h"
#include "screen/share_links.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// "Send position SMS": the last polled position, as Paste position reads it
// back, to the messaging program; where there is none, to the clipboard.
void TForm1::MenuItem7Click(QObject* /*sender*/)
{
    // 0 stands for "no position" in the shared state; one coordinate 0 alone is a real place.
    if (CurLat == 0 && CurLon == 0) {
        mostraalert(English() ? "No current position to send" : "Nessuna posizione attuale da inviare");
        return;
    }
    const std::string text = PositionText(CurLat, CurLon);
    QPointer<TForm1> self(this);
    auto toClipboard = [self, text] {
        if (self == nullptr)
            return;
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        self->mostraalert(self->English() ? "No messaging program: position copied to the clipboard"
                                          : "Nessun programma per gli SMS: posizione copiata negli appunti");
    };
    platform::LinkOpener& opener = platform::CurrentLinkOpener();
    if (!opener.HasHandler("sms")) {
        toClipboard();
        return;
    }
    opener.Open(SmsLink(text), [toClipboard](bool ok) {
        if (!ok)
            lcl::Guarded(toClipboard);
    });
}

// "View target on map": START's checks on the two fields, then the browser on
// an OpenStreetMap page centred on the target.
void TForm1::MenuItem8Click(QObject* /*sender*/)
{
    double latitude = 0;
    double longitude = 0;
    const std::string fault = TargetFieldsFault(latitude, longitude);
    if (!fault.empty()) {
        mostraalert(fault);
        return;
    }
    QPointer<TForm1> self(this);
    platform::CurrentLinkOpener().Open(MapLink(latitude, longitude), [self](bool ok) {
        if (ok || self == nullptr)
            return;
        lcl::Guarded([&] {
            self->mostraalert(self->English() ? "No web browser could open the map"
                                              : "Nessun browser ha potuto aprire la mappa");
        });
    });
}

// "POI > favorites": point files picked in the user's Documents folder become
// favourites in one rewrite of the settings file; a box says what was done.
void TForm1::MenuItem14Click(QObject* /*sender*/)
{
    const bool english = English();
    const QString caption = english ? QStringLiteral("Import points of interest") : QStringLiteral("Importa punti di interesse");
    const QString filter = english ? QStringLiteral("Text files (*.txt);;All files (*)")
                                   : QStringLiteral("File di testo (*.txt);;Tutti i file (*)");
    // Where there is no Documents folder the dialog starts in the home folder;
    // given a folder that does not exist it would start in its parent with
    // the folder's name typed in as a file name.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QStringList files = QFileDialog::getOpenFileNames(this, caption, start, filter);
    if (files.isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(QFile::encodeName(file).toStdString());
    PoiImportResult result;
    bool unreadable = false;
    {
        // A large import takes seconds on this thread: the pointer says so.
        const TWaitCursor waiting;
        try {
            result = ImportPoiFiles(paths, SettingsFileName());
            // The favourites list shows the new points at once.
            Form4->LoadFavorites();
        } catch (const EIniFileError&) {
            // A settings file that cannot be read is reported once in a run, here
            // when this is the first time; a write that failed is reported each time.
            if (OpenSettingsFile())
                throw;
            unreadable = true;
        }
    }
    if (unreadable) {
        // The file's own fault was reported once in the run; the command that
        // cannot be carried out says so each time.
        mostraalert(english ? "settings.ini cannot be read: nothing imported" : "settings.ini illeggibile: nessun punto importato");
        return;
    }
    MessageBoxW(this, platform::Widen(PoiImportReport(result, English())), caption.toStdU16String(), MB_OK);
}
