#pragma once
// The tape block decoder: recognised bits become data marks, bytes, the record
// count and the 64-byte records of a tape file. The tape sends the count twice
// and every record twice (copy A, copy B), each copy after a gap of zero bytes
// and a data mark (255), with a checksum byte (the sum of its 64 bytes).

#include <cstdint>

namespace tavlin {

struct RunContext;
struct Session;

// One recognised bit, in tape order.
void ReceiveOneBit(RunContext& context);
void ReceiveZeroBit(RunContext& context);

// The per-file reset of the decoder's state: no mark, no records, an empty
// RecordBuffer and the ByteStream from its start.
void ResetTapeFile(Session& session);

// The low byte of a checksum sum, the value the checksum byte must have.
int ExpectedChecksum(int16_t checksumSum);

}  // namespace tavlin
