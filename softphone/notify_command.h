// The outside commands run on an incoming call or message. Each started
// command is watched as our child until it ends, so stopping it never
// signals a process id that has been reaped and may be reused.
#pragma once

extern "C" {

// Starts the command line (split by shell rules, looked up on PATH) in the
// background. The child's process id, or 0 when nothing was started.
int start_notification_sound_command(const char *command);

// Ends a command started above (SIGTERM) while it is still our child; 0 and
// ids of commands that have ended are ignored.
void stop_notification_sound_command(int pid);
}

// Whether pid is a started command that has not been seen to end.
bool notification_command_running(int pid);
