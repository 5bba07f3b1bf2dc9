// Removing large files without making the caller wait for their blocks to be freed.
#pragma once

#include <QString>

namespace pxh {

// Removes the file's name at once and leaves freeing its blocks to a background thread: the kernel frees a
// file's cached pages when its last name and handle go, about 20 ms per 100 MiB, and an upload's temporary
// copy must not hold up the link the user waits for. If the process ends first, the kernel frees them itself.
// Returns false, with errno set, when the name could not be removed.
bool RemoveFileInBackground(const QString& APath);

// Returns once every file handed over so far is freed.
void WaitForBackgroundRemovals();

} // namespace pxh
