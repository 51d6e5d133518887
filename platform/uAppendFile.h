#pragma once
// Files that grow by whole records, and where a user's programs keep them.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Appends bytes in one write, under an exclusive lock, and flushes them to
// the disk before it returns: records of processes appending at once never
// interleave. The bytes land whole or not at all: a write cut short (a full
// disk, a file size limit) is taken back. A last record that a crash cut
// short is ended first, so that the new one stands on a line of its own.
// Makes the file (readable by its owner alone) and its folders when
// missing. Raises std::runtime_error, saying why, when it cannot, and for
// anything that is not a regular file (a FIFO, a device).
void AppendWhole(const std::filesystem::path& file, const std::string& bytes);

// Writes a file that must not exist yet, whole, and flushes it; false when
// one of that name exists. Raises as AppendWhole does; nothing is left of a
// file that could not be written whole.
bool WriteNewFile(const std::filesystem::path& file, const std::string& bytes);

// Puts a file of these bytes in the place of file, whole: written under a
// new name of its own beside it (created, never a link followed) and
// renamed over, so that a reader finds the old bytes or the new, and a link
// planted at file or at any name beside it is replaced, never written
// through. Raises as AppendWhole does; no new file is left behind.
void ReplaceWhole(const std::filesystem::path& file, const std::string& bytes);

// A file that says its process is still at work on something: made with its
// first bytes under a name of its own, then put in place (flushed, name and
// all), so that no one ever sees it half made; locked while this object
// lives. Remove() says the work is done. Otherwise the file stays when the
// object or its process goes, however that happens (killed, crashed, the
// power lost): a file whose lock can be taken was left by work that never
// finished.
class TLiveFile {
public:
  // The lock goes; the file stays.
  virtual ~TLiveFile() = default;
  // Appends bytes whole and flushes them, as AppendWhole does.
  virtual void Append(const std::string& bytes) = 0;
  // The work is done: the file goes, or where it cannot, is emptied, which
  // says as much.
  virtual void Remove() = 0;
};

// Null when a file of that name exists. Raises as AppendWhole does.
std::unique_ptr<TLiveFile> MakeLiveFile(const std::filesystem::path& file, const std::string& bytes);

// Offers each live file in folder whose name ends in suffix, whose work was
// left unfinished and which says something, to close (its name and text),
// under the file's lock: of two programs starting at once, one alone gets
// it. A file that close took (true) goes, or is emptied where it cannot;
// one it left (false) or raised for stays as it was.
void CloseLeftLiveFiles(const std::filesystem::path& folder, const std::string& suffix,
                        const std::function<bool(const std::string& name, const std::string& text)>& close);

// A write over the process's file size limit then fails as above instead of
// ending the process half-way (POSIX sends a signal that does); a program
// calls it once when it starts.
void LetWritesOverTheSizeLimitFail();

// Where a user's programs keep state: $XDG_STATE_HOME, else ~/.local/state
// (POSIX); the local application data folder (Windows).
std::filesystem::path UserStateFolder();
