// What the program is asked to open from outside: a mailto: link (a new
// message window filled from it) or a message file (a reader). The first
// comes with this start's command line; later ones come from later starts
// of the program for the same user, through the instance channel
// (platform/instance_channel.h), so a link clicked in a browser opens here
// instead of in a second copy on the same mailbox.
#pragma once

#include <optional>
#include <string>

namespace dm::ui {

// The request of this start, opened once the main window is up.
void set_first_open_request(std::optional<std::string> request);
// Opens the first request and starts taking those of later starts; start-up
// calls it when the main window is up (hooks().main_window_ready).
void start_open_requests();
// Opens one request; a bad link or an unreadable file is reported.
void open_request(const std::string& request);
// Stops taking requests (the program ends).
void stop_open_requests();

}  // namespace dm::ui
