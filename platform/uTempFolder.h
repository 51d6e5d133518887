#pragma once
// A folder of our own for the DFU tool and its package: a name no one can
// guess, owner-only access, removed with everything in it when the object
// goes. A mark inside it stays locked while its process lives, so that a
// later start removes the folders of processes that died before they could,
// and only those, whatever process ids a container or sandbox shows.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPrivateTempDir {
public:
  // In the first of TempBaseCandidates() that TempBaseProblem accepts.
  // Raises std::runtime_error, saying why, when there is none or the folder
  // cannot be made.
  TPrivateTempDir();
  ~TPrivateTempDir();
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

private:
  struct TOwnerMark;  // the locked mark, held while the folder is ours
  std::filesystem::path FPath;
  std::unique_ptr<TOwnerMark> FMark;
};

// Where the private folder may go, in order: $TMPDIR, $XDG_RUNTIME_DIR and
// the system's temporary folder (POSIX); the user's temporary folder (Windows).
std::vector<std::filesystem::path> TempBaseCandidates();

// Why a folder cannot hold the private folder, or empty when it can. It must
// be a folder that no one but the user or root can change, nor any folder
// above it (a shared folder with the sticky bit counts as safe), on a file
// system that lets programs run: another user must not be able to swap the
// tool before it starts.
std::string TempBaseProblem(const std::filesystem::path& folder);

// Removes the private folders of processes that died before they could
// (killed, or closed mid-run) from every folder where they may be; the
// programs call it when they start. A folder counts only if it has the
// exact name shape that this program makes, belongs to the user, holds the
// mark, and the mark's lock can be taken: anything else is left alone. A
// folder without the mark (its start was killed before it could mark it)
// goes when it holds nothing else and is cUnmarkedFolderAge old. Links go
// themselves, never what they lead to; another file system mounted in a
// folder is not entered. Returns a line for each thing it leaves in a
// folder it would remove, saying what and why.
std::vector<std::string> RemoveLeftOverPrivateFolders();

// The parts of the tidy-up that each system does its own way, and the parts
// it shares, for the systems' own files.
//
// "zot-update-<process id>-<random letters or digits>", the random part as
// long as the system makes it.
inline constexpr char cPrivateFolderPrefix[] = "zot-update-";
extern const std::size_t cPrivateFolderRandomLength;
inline constexpr char cPrivateFolderMark[] = ".zot-update-owner";
// Younger, a folder without the mark may be one that its start is making.
inline constexpr std::chrono::minutes cUnmarkedFolderAge{10};
bool HasPrivateFolderName(const std::filesystem::path& folder);
// Removes one folder of ours if it is the user's and its mark's owner has
// gone (the system tells by the mark's lock or its sharing). The mark stays
// held, and is removed last, only once all else has gone: what cannot go
// keeps it for a later start. whileMarkHeld, when given, runs when the mark
// is all that is left (for tests).
std::vector<std::string> RemoveIfOwnerGone(const std::filesystem::path& folder,
                                           const std::function<void()>& whileMarkHeld = {});
// Every such folder in base.
std::vector<std::string> RemoveLeftOvers(const std::filesystem::path& base);
