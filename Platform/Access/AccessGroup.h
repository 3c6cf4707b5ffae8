#pragma once
// The system's trust domain: root and the members of one group, the setting AccessGroup
// (TOLVAR_ACCESS_GROUP, default "audio", Linux's group for access to sound devices). The
// machine folder, the registry store and the sockets belong to that group, so that the users'
// programs reach what the service (root) keeps and everyone else is refused. The machine's
// own state is written by root (the account that owns the machine root) alone: members read it,
// connect to root's sockets, and write only in folders shared for that, each its own entries.
//
// The setting is read from the environment, as TOLVAR_ROOT is: every process of one
// installation must see the same value.
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform
{
// The group's name: TOLVAR_ACCESS_GROUP, or "audio" when it is not set or empty.
std::string AccessGroupName();
// The group's id; false when the group does not exist on this machine.
bool AccessGroupId(gid_t* gid);
// What a folder of the machine root is for, which sets its mode.
enum class FolderUse
{
    // The machine's: written by its maker alone, read and passed by the group (mode 3750).
    Machine,
    // Shared with the group: members add entries of their own there, and the sticky bit keeps
    // each from moving or removing anyone else's (mode 3770).
    Shared,
};
// Creates `folder` (and missing parents, as machine folders) owned by the access group, so
// that new files keep the group. Only root and the machine root's owner make folders: for
// anyone else a missing one is an error. Returns false with `error` set when it cannot.
bool EnsureAccessFolder(const std::string& folder, std::string* error, FolderUse use = FolderUse::Machine);
// The same, and opens the folder: a descriptor (O_DIRECTORY, close-on-exec) to work in, or -1
// with `error` set. No link is followed where someone other than root or the caller could have
// put it, and each step must be a real folder; run as root, a folder that someone else made
// in a folder the group can change is taken back (root's, the group's) or refused, and anyone
// else refuses one that neither root, the machine root's owner nor the caller made. Its maker
// keeps the folder in the mode of its use (a machine folder that the group could write, as
// older installations made them, no longer can).
int OpenAccessFolder(const std::string& folder, std::string* error, FolderUse use = FolderUse::Machine);
// Opens the entry `name` of the access folder `parentFd` (from OpenAccessFolder; `parentPath`
// names it in errors) as a folder of the calling user's alone, for what that user alone
// creates: writable by nobody else (`mode`), in a parent given the sticky bit, so that
// members, who still create their own entries there, can neither move nor remove it. Whatever
// else stands at the name (a link, a file, a folder someone else made or others could change)
// is replaced in one step, and then removed, unless it is a folder that holds entries, which is
// left beside under another name. A descriptor (O_DIRECTORY, close-on-exec), or -1 with
// `error` set.
int OpenOwnFolderAt(int parentFd, const std::string& parentPath, const std::string& name, std::string* error,
                    mode_t mode = 0755);
// Opens the file `name` of the folder `folderFd` (AT_FDCWD: a path) with `flags` (O_CREAT
// with `mode`): never through a link, never blocking in the open on a FIFO or a device, and
// only a regular file (else EINVAL: a link, a FIFO, a device or a folder stands there). O_NONBLOCK is cleared again unless `flags` asks for it.
// -1 with errno set.
int OpenRegularFileAt(int folderFd, const std::string& name, int flags, mode_t mode = 0);
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);
// Opens `path` to read, links followed as any reader follows them, but never blocking in the open
// on a FIFO or a device someone put in its place: only a regular file (else -1, errno EINVAL).
int OpenReadableFile(const std::string& path);
// A name of the very file `fd` holds open, for a library that opens files by name: what stands
// at the file's own path meanwhile does not change what that name opens.
std::string OpenFilePath(int fd);
// Whether only root or the calling user can change what `fd` opened: it is theirs, and
// writable neither by its group nor by others.
bool OnlyOwnerChanges(int fd);
// Opens the folder `folder` (an absolute path the environment named: a user's state or runtime
// folder) as a folder of the calling user's own: walked from "/" a step at a time, every folder
// on the way root's or the caller's and writable by nobody else (or sticky, as /tmp is, where
// nobody else moves the caller's entries), a link followed only where root or the caller made
// it, and the folder itself the caller's, writable by nobody else. With `create`, missing levels
// are made on the way (the caller's, 0755; the last 0700). A descriptor (O_DIRECTORY,
// close-on-exec), or -1 with `error` naming the step at fault and why.
int OpenCallersFolder(const std::string& folder, bool create, std::string* error);
// Whether every user folder the environment names (HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
// XDG_DATA_HOME), where it names one, is a folder of the calling user's own as OpenCallersFolder
// tells: `sudo -E` hands a member's folders to root, whose libraries must then read and write
// nothing there. Looked at once per process.
bool UserFoldersAreOwn();
// Creates a folder of the calling user's own (mode 0700; missing parents 0755), walked as
// OpenCallersFolder walks it: a folder of someone else's, or one reached through someone else's
// folder or link, is refused (false, errno EACCES, `error` saying why when given). Below a
// machine root (<root>/users/<uid>/...), users/ is the machine's shared folder and each user's
// folder there must be that user's own: one that another account made in its place is refused,
// or, for root, replaced.
bool EnsurePrivateFolder(const std::string& folder, std::string* error = nullptr);
// The same, and refused (false, `error` set) when the folder is not a folder of the calling
// user's own that only that user may change: the place for the user's private sockets.
bool EnsureOwnFolder(const std::string& folder, std::string* error);
// Gives the file `name` of the folder `folderFd` to the access group (best effort: a file
// that is not ours to give keeps its group) and sets its mode; symbolic links are not
// followed for the group.
void GiveToAccessGroup(int folderFd, const std::string& name, mode_t mode);

// Who is on the other end of a connected local socket, as the kernel recorded it when the
// socket was connected.
struct PeerIdentity
{
    pid_t Pid = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
    // The peer's supplementary groups, when the kernel gives them with the connection (Linux
    // 4.13 and later).
    bool GroupsKnown = false;
    std::vector<gid_t> Groups;
};
bool GetPeerIdentity(int socket, PeerIdentity* peer);
// A server the caller believes: one run by root, or by the caller's own account. The members of
// the access group are served by root's servers; another member's socket found in their place
// is never believed, whatever it answers.
bool IsTrustedServer(const PeerIdentity& peer);
// Why not, for messages: "its server runs as uid N, neither root nor this account".
std::string UntrustedServerText(const PeerIdentity& peer);
// Whether a peer is in the system's trust domain: root, and members of the access group (primary
// or supplementary). Supplementary groups come from the connection where the kernel recorded
// them; else from the peer process's status by its id, which is only as good as long as that id
// is not reused. Unknown when what tells could not be read (the group file or the peer's status,
// with no descriptor or memory left): an error to answer as one (try again later), never as "not
// a member". The group's id is read once a process and kept.
enum class Membership
{
    Member,
    Outsider,
    Unknown,
};
Membership AccessGroupMembership(const PeerIdentity& peer);
// A Member: true; an Outsider or Unknown, false (a caller that must tell the two apart asks
// AccessGroupMembership).
bool IsInAccessGroup(const PeerIdentity& peer);
}
