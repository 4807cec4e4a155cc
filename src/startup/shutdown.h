// The exit steps.
//
// Failures: returned; the caller reports them.
#pragma once

namespace dm {

// Deletes the deleted-messages folder and saves the settings; full (at
// exit, not before a re-identification) also restores the current
// directory of start-up, stops the sockets layer, detaches and unloads the
// network module and the interface library, and frees the settings.
void shutdown(bool full);

// The last exit step (the program's close_all_folders): enables the
// trace, writes "Entered f_closeall", and has the store close every folder
// file still open through hooks().close_all_folders (each traced as
// "Folder %s still open"). The store's own close_all_folders() closes its
// table; this is the step around it.
void close_all_folders_at_exit();

// Remembers the current directory before start-up changes it (settings
// field 14), so that shutdown(true) can go back to it.
void remember_start_directory();

}  // namespace dm
