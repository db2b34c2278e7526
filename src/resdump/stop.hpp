// Asking a run to stop: SIGINT, SIGTERM and SIGHUP (and a closed standard output) end it between
// two files, so that each file is finished or abandoned whole, its temporary file removed, and
// the summary says what was done. A file size limit or a closed pipe then shows as a failed
// write instead of killing the process.
#pragma once

namespace resdump {

void catch_stop_signals();

// The signal that asked the run to stop, 0 while none did.
int stop_requested();

// The signal the run found asking it to stop when it looked (stop_requested), or the stop it
// asked for itself: one that came after its last look stopped nothing, and the run ends as it
// would have without it.
int stop_seen();

void request_stop(int signal);

// The exit status for a run stopped by `signal`: 128 plus its number, as shells report it. A
// closed pipe ends the process by SIGPIPE itself, as pipelines expect; this does not return
// then.
int stopped_status(int signal);

} // namespace resdump
