// A folder's entries as a test compares them before and after a run: each entry's kind, owner,
// mode and contents (a link's target), so that a change to any of them shows.
#pragma once

#include <map>
#include <string>

namespace testsupport {

// One entry as the checks compare it: "file 644 0:0 <bytes>", "link 777 0:0 -> TARGET",
// "folder 755 0:0 ", "fifo 644 0:0 ", or "<missing>".
std::string Described(const std::string& path);

// Every entry of a folder by its host name, described.
using Snapshot = std::map<std::string, std::string>;
Snapshot SnapshotOf(const std::string& folder);

// The entries that differ between two snapshots, one line each, short enough to read; empty
// when they are the same.
std::string Differences(const Snapshot& expected, const Snapshot& actual);

}  // namespace testsupport
