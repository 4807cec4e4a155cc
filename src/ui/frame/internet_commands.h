// The main window's Internet mailer commands: its settings (210), check
// for mail (211), send queued mail (212), check and send (189), and the
// frame's hooks for the idle check, the queued count, the first-use test
// and closing while a run waits. Registered at start-up.
#pragma once

namespace dm::ui {

void register_internet_commands();

}  // namespace dm::ui
