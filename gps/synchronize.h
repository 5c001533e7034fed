// Calls that a worker thread hands to the GUI thread and waits for, as the
// class library's synchronised calls do. The GUI thread serves them from its
// message loop (each queued request also posts a call to CheckSynchronize to
// the application object's thread) and from its idle handler.
#pragma once

#include <functional>
#include <memory>

class SyncRequest;
using SyncRequestPtr = std::shared_ptr<SyncRequest>;

// Worker side: queues `method` for the GUI thread and wakes its event loop.
SyncRequestPtr QueueSynchronize(std::function<void()> method);

// Worker side: waits until the GUI thread has run the request or somebody
// released it. True when it ran to its end; what it raised is raised here.
bool WaitSynchronize(const SyncRequestPtr& request);

// Lets the waiting worker go on at once: a request not yet begun is dropped
// and never runs; one the GUI thread is running (further up its own stack)
// finishes there, and its end no longer concerns anybody.
void ReleaseSynchronize(const SyncRequestPtr& request);

// Whether a request waits for the GUI thread to run it.
bool SynchronizePending();

// GUI side: runs the oldest pending request on the calling thread, without
// waiting for one. True when one ran. Never raises: an error of the request
// goes back to the worker that waits for it.
bool CheckSynchronize();
