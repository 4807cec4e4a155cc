// The splash windows of start-up: SPLASH (a picture) while the program
// starts, PWDM ("Please wait...\nDovrel Mail is sending your message.")
// while it sends a message named on the command line. Both are modeless,
// owned by nobody, centred on the screen and painted as soon as they are
// created, since start-up keeps the event loop busy until it destroys them.
#pragma once

#include <QDialog>

#include "startup/startup_ui.h"

namespace dm::ui {

class SplashWindow : public QDialog {
public:
    explicit SplashWindow(splash_kind kind);
};

}  // namespace dm::ui
