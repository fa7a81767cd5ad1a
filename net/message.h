// The messages peers of a game played together send each other, and their bytes: a pure codec,
// so that every message a stranger sends is checked in one place (sizes, counts, player
// numbers, names, model names, input events) before the session looks at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/setup.h"
#include "game/tick.h"

// The first bytes of a joiner's hello: tells a Fortress joiner from anything else on the port.
const char COOP_MAGIC[8] = {'F', 'O', 'R', 'T', 'C', 'O', 'O', 'P'};
// Changes whenever a message changes; a hello of another protocol is refused as another version.
const std::uint16_t COOP_PROTOCOL = 2;
// The longest player name, in bytes of UTF-8.
const std::size_t COOP_MAX_NAME_BYTES = 32;
// The longest model file name (without folders) and program version a message carries (bytes).
const std::size_t COOP_MAX_FILE_NAME_BYTES = 255;
const std::size_t COOP_MAX_VERSION_BYTES = 64;
// The most ticks of one player's input in one input message (its count shares a byte with the
// player's number).
const std::size_t COOP_MAX_PACKET_TICKS = 64;
// The most input events of one tick a peer sends: far more than a hand makes in 1/60 s.
const std::size_t COOP_MAX_TICK_EVENTS = 256;
// The most bytes of a model file in one chunk.
const std::size_t COOP_CHUNK_BYTES = 16384;
// The most models a game's setup names over the network, and files beside one model that it
// names (an OBJ's material libraries and textures, a glTF's buffers and images).
const std::size_t COOP_MAX_MODELS = 64;
const std::size_t COOP_MAX_COMPANIONS = 32;
// File numbers in model requests: the models first, then each model's companions in turn.
const std::size_t COOP_MAX_FILES = COOP_MAX_MODELS * (1 + COOP_MAX_COMPANIONS);
// The input delay a host may choose (ticks).
const int COOP_MIN_DELAY = 2;
const int COOP_MAX_DELAY = 30;
// Tick numbers past this are no game's (about 580 years at 60 ticks a second): keeps every sum
// of ticks far from overflow.
const std::uint64_t COOP_MAX_TICK = std::uint64_t(1) << 40;

enum class MessageKind : std::uint8_t {
    hello = 1,        ///< joiner: magic, protocol, program version, its player
    refusal = 2,      ///< host: why the joiner cannot come in
    welcome = 3,      ///< host: the setup (models by file name, with sizes and companions), players
    players = 4,      ///< host: the players in the lobby now
    modelRequest = 5, ///< joiner: bytes [offset, offset + length) of file `file`
    modelChunk = 6,   ///< host: those bytes
    start = 7,        ///< host: the final players, the joiner's number and the input delay
    input = 8,        ///< either way: input of ticks not yet acknowledged, and acknowledgements
    leaveAt = 9,      ///< host: `player` left; its input is empty from `tick` on
    endAt = 10,       ///< host: the game ends after the ticks before `tick`
    hash = 11,        ///< joiner: its state hash after `tick` ticks
    outOfStep = 12,   ///< host: the joiner's hash at `tick` differs from the host's
    ready = 13,       ///< joiner: every model of the game is here
};

enum class RefusalReason : std::uint8_t {
    version = 1, ///< another program version (the host's is in `version`)
    full = 2,    ///< MAX_PLAYERS are in
    begun = 3,   ///< the game has already begun
    busy = 4,    ///< too many callers at once: this one was let go to make room
};

// One player's input for ticks firstTick, firstTick + 1, ...
struct InputBlock {
    int player = 0;
    std::uint64_t firstTick = 0;
    std::vector<TickInput> ticks;
};

// A file beside a model that the model names, sent with it.
struct CompanionFile {
    std::string name;        ///< as the model names it: a plain, safe file name
    std::uint64_t bytes = 0; ///< its size
    std::uint64_t hash = 0;  ///< hashBytes of it
};

// The sender has every input of `player` for the ticks before `next`.
struct InputAck {
    int player = 0;
    std::uint64_t next = 0;
};

// Every kind in one record: each kind uses the fields its comment in MessageKind names.
struct Message {
    MessageKind kind = MessageKind::hello;
    std::uint16_t protocol = COOP_PROTOCOL; ///< hello
    std::string version;                    ///< hello, refusal (version): the program's
    PlayerSetup player;                     ///< hello
    RefusalReason reason = RefusalReason::full;
    // welcome: seed, look options and models (each path a file name without folders), players;
    // players and start: players only.
    GameSetup setup;
    std::vector<std::uint64_t> modelBytes; ///< welcome: each model file's size
    std::vector<std::vector<CompanionFile>> companions; ///< welcome: each model's
    int you = 0;        ///< start: the receiver's player number
    int inputDelay = 0; ///< start: ticks
    int file = 0;       ///< modelRequest, modelChunk: models, then their companions
    std::uint64_t offset = 0;
    std::uint32_t length = 0; ///< modelRequest
    std::string bytes;        ///< modelChunk
    std::vector<InputAck> acks;     ///< input
    std::vector<InputBlock> blocks; ///< input
    int leaver = 0;          ///< leaveAt
    std::uint64_t tick = 0;  ///< leaveAt, endAt, hash, outOfStep
    std::uint64_t stateHash = 0; ///< hash
};

// The message's bytes. Only messages decodeMessage takes are encoded (the session builds them
// so); a field out of range is a programmer's error.
std::vector<unsigned char> encodeMessage(const Message &message);
// The message in the bytes, or false with why (one line, no newline). A hello of another
// protocol decodes its version alone (protocol differs from COOP_PROTOCOL), so that its sender
// can be told which version the host runs.
bool decodeMessage(const unsigned char *data, std::size_t size, Message &out, std::string &why);

// Text fit for a terminal and the HUD: cut to `most` bytes at a character's edge, control
// characters, text-direction controls and bytes that are not UTF-8 each made '?'.
std::string printableText(const std::string &text, std::size_t most);
// A player's name: printableText of at most COOP_MAX_NAME_BYTES; "player" for a name left empty.
std::string sanitiseName(const std::string &name);
// name, or name with " 2", " 3", ... when one of taken has it (cut at a character's edge so
// that it stays within COOP_MAX_NAME_BYTES).
std::string uniqueName(const std::string &name, const std::vector<std::string> &taken);
// True for a companion's name: a plain file name of letters, digits and "._+-", not starting
// with '.': the joiner writes it as it stands, beside the model in a folder of its own.
bool isCompanionName(const std::string &name);
// True for a model file name a peer may send: not empty, no folder, no zero byte, not "." or
// "..", at most COOP_MAX_FILE_NAME_BYTES.
bool isPlainFileName(const std::string &name);
