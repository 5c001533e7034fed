// The program's entry and its application object: the single-instance rule, the
// creation of the windows in their order, the message loop, and the end of the
// program (windows destroyed, then the libraries loaded at run time released).
#pragma once

#include <string>

class QObject;
class TForm2;

// The part of the class library's application object the program uses.
class TApplication {
public:
    // The application's title, shown by the desktop for the program ("Quellmark").
    void SetTitle(const std::string& title);
    std::string Title() const;
    // Runs every pending window message, timer tick and queued request once.
    void ProcessMessages();
    // Ends the message loop (at once when it runs, or before it starts).
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The message loop, until Terminate.
    void Run();
    // For tests: forget an earlier Terminate.
    void ResetForTesting() { terminated_ = false; }

private:
    bool terminated_ = false;
};

extern TApplication Application;

// The About window; made by the start-up after the main window.
extern TForm2* Form2;

// The unit start-ups, before the main block: the image loader and camera
// bindings (they decide whether driver mode is available), the pictures, and the
// locale's number separators.
void InitializeUnits();

// The idle handler: serves the reader thread's queued requests on the GUI thread
// whenever the message loop has nothing else to do. done is left as it came.
void AppIdle(QObject* sender, bool& done);

// What a later start asks of the running copy: the main window comes back if it
// was minimised, comes to the front and takes the input.
void RestoreMainWindow();

// The windows in the start-up's order: the main window (its creation handler
// run), About, the favourites window with its list, the save-favourite and the
// photo window. DestroyWindows removes them in the reverse order; the main
// window's destruction saves the target and the port.
void CreateWindows();
void DestroyWindows();

// The program: returns the exit code. Command-line arguments are not read.
int ProgramMain(int argc, char** argv);
