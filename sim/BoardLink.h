/* What kerbitsim and its preload shim agree on: where a board's socket lives, the greeting a
   board sends on every new connection, and the note the shim sends for a write it failed.
   Plain C: the shim is C so that it drags no C++ runtime into every process it is loaded in. */
#ifndef KERBITSIM_BOARD_LINK_H
#define KERBITSIM_BOARD_LINK_H

#include <stdint.h>

/* Folder of the boards' sockets; each board listens on "<folder>/kerbit<N>". */
#define KERBITSIM_FOLDER_VARIABLE "KERBITSIM_DIR"
#define KERBITSIM_NODE_PREFIX "/dev/kerbit"
#define KERBITSIM_SOCKET_PREFIX "kerbit"

/* First message on every connection, board to host: the board is open to this connection,
   busy (refuses every open, or is in use), or has no room for another connection just now
   (kerbitsim is out of descriptors). */
enum { kerbitsimGreetingOpen = 'K', kerbitsimGreetingBusy = 'B', kerbitsimGreetingNoRoom = 'R' };

typedef struct KerbitsimGreeting {
    uint8_t status; /* one of the kerbitsimGreeting values */
    uint8_t reserved[3];
    uint32_t failingWrite; /* the write on this connection (1 = first) that fails; 0 = none */
} KerbitsimGreeting;

/* Sent by the shim in place of a packet whose write it failed, so that the board counts and
   traces it. Longer than any packet of the protocol, so it cannot be mistaken for one. */
enum { kerbitsimNoteLength = 64, kerbitsimNoteMaxBytes = kerbitsimNoteLength - 4 };
#define KERBITSIM_NOTE_MAGIC0 0xFF
#define KERBITSIM_NOTE_MAGIC1 'K'
#define KERBITSIM_NOTE_FAILED_WRITE 'W'
/* Layout: magic0, magic1, kind, length of the packet (capped at 255), then its first bytes. */

#endif
