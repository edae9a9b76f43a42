// CalmoraRNDS: records one administered dose and submits it to the national health network.

#include <curl/curl.h>

#include <QApplication>

#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "mToolEdit.h"
#include "uMain.h"

int main(int argc, char* argv[])
{
    // Screens, fonts and styles need the platform's application object before anything else; the
    // library's start-ups then read the screen as it really is.
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    OVProcsInitialize();
    OVProcsVCLInitialize();
    mToolEditInitialize();

    // No application title is set: the exception box takes it from the executable's name. The
    // main window owns the taskbar button, which is how every Qt top-level window behaves.
    {
        TwMain window;
        wMain = &window;
        window.show();
        QApplication::exec();
        // Leaving the scope destroys the window, which saves the fields.
    }

    mToolEditFinalize();
    OVProcsVCLFinalize();
    curl_global_cleanup();
    return 0;
}
