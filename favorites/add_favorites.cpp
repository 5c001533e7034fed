// The main window's "Add favorites": the save-favourite window over the main
// window for the current target, ready for a name.
#include "favorites/form5.h"
#include "platform/lcl/window_switching.h"
#include "screen/form1.h"

#include <QLabel>
#include <QLineEdit>

void TForm1::MenuItem12Click(QObject*)
{
    // A title in the current language; an earlier visit's message is gone.
    Form5->Label1->setText(English() ? QStringLiteral("Name for the current target:")
                                     : QStringLiteral("Nome per il target attuale:"));
    Form5->Label2->clear();
    OpenOverMainWindow(Form5, this);
    Form5->Edit1->setFocus(Qt::OtherFocusReason);
}
