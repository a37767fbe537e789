/*
 * Packs a round into a short text and unpacks it again. Encoding writes a compact record,
 * compresses it and spells it in base64url; decoding undoes these steps in reverse and checks each
 * one. Both directions go through the messages in the same order and feed each one to their own
 * Predictor, so both predict the same bytes. The kSubs table decides which messages are kept, how
 * long each is and whether it is predicted, so a change to it changes the format.
 */
#include "Classes/table/ReplayCode.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "Classes/table/TableRecords.h"

namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kFlagSeeds = 1;
constexpr char kPrefix[] = "MJ1";
constexpr std::size_t kPrefixLen = 3;
constexpr std::size_t kMaxInflated = 256 * 1024;  // far above any round
// A predicted record takes only two bytes but unpacks to a whole board, so kMaxInflated alone
// would allow some 131,000 messages; this bounds the memory they take.
constexpr std::size_t kMaxMessages = 8192;

struct SubInfo {
  std::uint16_t sub;
  std::size_t size;
  bool delta;  // stored XOR the previous record of the sub
};
// The sub is written as one byte and no length is stored, so an entry needs a sub below 256 and
// the exact record size. Changing a size or a delta flag makes codes already shared unreadable
// unless kVersion changes too.
constexpr SubInfo kSubs[] = {
    {SUB_S_GAME_END, CMD_S_GameEnd::kSize, true},
    {SUB_S_GAME_START, CMD_S_GameStart::kSize, false},
    {SUB_S_WALL_MAH, CMD_S_WallMah::kSize, false},
    {SUB_S_HAND_MAH, CMD_S_HandMah::kSize, true},
    {SUB_S_COMBO_MAH, CMD_S_ComboMah::kSize, true},
    {SUB_S_BANKER, CMD_S_Banker::kSize, false},
    {SUB_S_MING_MAH, CMD_S_MingMah::kSize, true},
    {SUB_S_ACTION_TYPE, CMD_S_ActionType::kSize, false},
    {SUB_S_ACTION_POWER, CMD_S_ActionPower::kSize, true},
    {SUB_S_PLAYING_MAH, CMD_S_PlayingMah::kSize, false},
    {SUB_S_OPEN_MAH, CMD_S_OpenMah::kSize, false},
    {SUB_S_BACK_MAH, CMD_S_BackMah::kSize, false},
    {SUB_S_BASE_POINT, CMD_S_BasePoint::kSize, false},
    {SUB_S_PLAYED_MAH2, CMD_S_PlayedMah2::kSize, true},
};

const SubInfo* Find(std::uint16_t sub) {
  for (const SubInfo& s : kSubs)
    if (s.sub == sub) return &s;
  return nullptr;
}

// What the next record of a delta sub is expected to be: the previous one, and for the
// discard board the previous board with the last discard added and marked, as servers of
// the protocol send it. Encoder and decoder keep the same one.
class Predictor {
 public:
  std::vector<std::uint8_t> Predict(const SubInfo& info) const {
    // Before the first record of a sub the prediction is all zeros, so that record is stored as it
    // is.
    std::vector<std::uint8_t> p(info.size, 0);
    if (auto it = previous_.find(info.sub); it != previous_.end()) p = it->second;
    // The board holds the tiles from 0, the marks from 216 and the four counts from 432. If chair
    // 2 has 5 discards and plays another, the tile goes to 2 * kDiscardPlaces + 5, the single mark
    // to 216 plus that place, and the count at 434 becomes 6.
    if (info.sub == SUB_S_PLAYED_MAH2 && played_ && played_chair_ < 4) {
      const std::size_t c = played_chair_;
      const std::uint8_t n = p[432 + c];
      // A full row gets no further tile; the previous board is then the prediction.
      if (n < kDiscardPlaces) {
        std::fill(p.begin() + 216, p.begin() + 432, std::uint8_t{0});
        p[c * kDiscardPlaces + n] = played_tile_;
        p[216 + c * kDiscardPlaces + n] = 1;
        p[432 + c] = static_cast<std::uint8_t>(n + 1);
      }
    }
    return p;
  }
  // Must be called once for each message, after Predict and with the real bytes, on both sides.
  // One call left out makes every later prediction of that sub differ between encoder and decoder.
  void Saw(std::uint16_t sub, const std::vector<std::uint8_t>& bytes) {
    if (sub == SUB_S_PLAYING_MAH && bytes.size() == 2) {
      played_ = true;
      played_chair_ = bytes[0];
      played_tile_ = bytes[1];
    }
    // The discard is now part of the stored board; kept, it would be added again to the next one.
    if (sub == SUB_S_PLAYED_MAH2) played_ = false;
    if (const SubInfo* info = Find(sub); info != nullptr && info->delta) previous_[sub] = bytes;
  }

 private:
  std::map<std::uint16_t, std::vector<std::uint8_t>> previous_;
  bool played_ = false;
  std::uint8_t played_chair_ = 0, played_tile_ = 0;
};

// A delta record: 0 when it is the prediction, else 1 and the record XOR the prediction.
constexpr std::uint8_t kAsPredicted = 0;
constexpr std::uint8_t kXorPrediction = 1;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Three bytes become four characters: 1, 2, 3 gives "AQID". One byte left over gives two
// characters and two give three, without padding, so 255 alone becomes "_w".
std::string Base64Url(const std::vector<std::uint8_t>& in) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const std::uint32_t v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  if (i + 1 == in.size()) {
    const std::uint32_t v = in[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (i + 2 == in.size()) {
    const std::uint32_t v = in[i] << 16 | in[i + 1] << 8;
    for (int k = 18; k >= 6; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  return out;
}

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

bool FromBase64Url(const std::string& in, std::vector<std::uint8_t>* out) {
  // A single character left over carries 6 bits, too few for a byte, so no encoder produces that
  // length.
  if (in.size() % 4 == 1) return false;
  std::uint32_t acc = 0;
  int bits = 0;
  out->clear();
  for (char c : in) {
    const int v = Sextet(c);
    if (v < 0) return false;
    // Old bits run off the top of acc, which does no harm: fewer than 14 are ever waiting. For
    // "_w" the 12 bits are 4080, and shifting out the lower 4 gives 255.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return true;
}

}  // namespace

const char* ReplayCodeErrorText(ReplayCodeError e) {
  switch (e) {
    case ReplayCodeError::kNone:
      return "";
    case ReplayCodeError::kTooLong:
      return "这一局太长，无法生成回放码";
    case ReplayCodeError::kEmpty:
      return "回放码是空的";
    case ReplayCodeError::kNotACode:
      return "这不是回放码";
    case ReplayCodeError::kDamaged:
      return "回放码已损坏";
    case ReplayCodeError::kBadRecord:
      return "回放码中的牌局无法读取";
  }
  // Reached only by a value that is none of the enumerators.
  return "回放码无法读取";
}

ReplayCodeError EncodeReplayCode(const ReplayRound& round, std::string* code) {
  if (round.messages.empty() || round.own_chair < 0 || round.own_chair > 3)
    return ReplayCodeError::kEmpty;
  std::vector<std::uint8_t> raw;
  raw.push_back(kVersion);
  raw.push_back(static_cast<std::uint8_t>(round.own_chair));
  raw.push_back(round.reveal ? kFlagSeeds : 0);
  if (round.reveal) {
    const std::vector<std::uint8_t> r = round.reveal->Write();
    raw.insert(raw.end(), r.begin(), r.end());
  }
  Predictor predictor;
  for (const ReplayRound::Message& m : round.messages) {
    // Messages outside the table or of another size are dropped without an error, since the
    // decoder takes each length from the table.
    const SubInfo* info = m.main == 100 ? Find(m.sub) : nullptr;
    if (info == nullptr || m.bytes.size() != info->size) continue;
    raw.push_back(static_cast<std::uint8_t>(m.sub));
    if (!info->delta) {
      raw.insert(raw.end(), m.bytes.begin(), m.bytes.end());
    } else if (const std::vector<std::uint8_t> p = predictor.Predict(*info); p == m.bytes) {
      raw.push_back(kAsPredicted);
    } else {
      raw.push_back(kXorPrediction);
      // XOR undoes itself: predicted 0x12 and real 0x15 store 0x07, and 0x07 XOR 0x12 is 0x15
      // again.
      for (std::size_t i = 0; i < info->size; ++i) raw.push_back(m.bytes[i] ^ p[i]);
    }
    predictor.Saw(m.sub, m.bytes);
  }
  // compressBound gives the worst case, so even a round that does not shrink fits; the real size
  // is cut to afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return ReplayCodeError::kEmpty;
  packed.resize(packed_size);
  std::string out = kPrefix + Base64Url(packed);
  // The prefix counts too: 1997 characters remain, enough for 1497 compressed bytes (1996
  // characters), while 1498 would need 1998.
  if (out.size() > kMaxCodeChars) return ReplayCodeError::kTooLong;
  *code = std::move(out);
  return ReplayCodeError::kNone;
}

ReplayCodeError DecodeReplayCode(const std::string& text, ReplayRound* round) {
  // Spaces and line breaks a chat window or a mail may have added around or inside.
  std::string code;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    code.push_back(c);
    // Checked while copying, so a huge pasted text is given up early instead of being copied
    // whole.
    if (code.size() > kMaxCodeChars) return ReplayCodeError::kNotACode;
  }
  if (code.empty()) return ReplayCodeError::kEmpty;
  if (code.compare(0, kPrefixLen, kPrefix) != 0) return ReplayCodeError::kNotACode;
  std::vector<std::uint8_t> packed;
  if (!FromBase64Url(code.substr(kPrefixLen), &packed) || packed.empty())
    return ReplayCodeError::kNotACode;
  // The buffer is the limit on inflated data: a stream that needs more makes uncompress2 fail and
  // counts as damaged.
  std::vector<std::uint8_t> raw(kMaxInflated);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  uLong packed_size = static_cast<uLong>(packed.size());
  // uncompress2 sets packed_size to the bytes it used, so anything left behind the stream is
  // refused as well.
  if (uncompress2(raw.data(), &raw_size, packed.data(), &packed_size) != Z_OK ||
      packed_size != packed.size())
    return ReplayCodeError::kDamaged;
  raw.resize(raw_size);

  ReplayRound r;
  std::size_t at = 0;
  auto remain = [&] { return raw.size() - at; };
  // Unknown flag bits are refused, because they could stand for data this reader would take for
  // messages.
  if (remain() < 3 || raw[0] != kVersion || raw[1] > 3 || (raw[2] & ~kFlagSeeds) != 0)
    return ReplayCodeError::kBadRecord;
  r.own_chair = raw[1];
  const bool seeds = (raw[2] & kFlagSeeds) != 0;
  at = 3;
  if (seeds) {
    mjext::ShuffleReveal rv;
    if (remain() < mjext::ShuffleReveal::kSize ||
        !rv.Read(std::span<const std::uint8_t>(raw.data() + at, mjext::ShuffleReveal::kSize)))
      return ReplayCodeError::kBadRecord;
    r.reveal = rv;
    at += mjext::ShuffleReveal::kSize;
  }
  Predictor predictor;
  while (remain() > 0) {
    const SubInfo* info = Find(raw[at]);
    if (info == nullptr || r.messages.size() >= kMaxMessages) return ReplayCodeError::kBadRecord;
    ++at;
    ReplayRound::Message m;
    // The record has no times, so the message's index serves as one and keeps the order.
    m.t_ms = static_cast<std::int64_t>(r.messages.size());
    m.sub = info->sub;
    if (info->delta) {
      if (remain() < 1) return ReplayCodeError::kBadRecord;
      const std::uint8_t mode = raw[at++];
      m.bytes = predictor.Predict(*info);
      if (mode == kXorPrediction) {
        if (remain() < info->size) return ReplayCodeError::kBadRecord;
        for (std::size_t i = 0; i < info->size; ++i) m.bytes[i] ^= raw[at + i];
        at += info->size;
      } else if (mode != kAsPredicted) {
        return ReplayCodeError::kBadRecord;
      }
    } else {
      if (remain() < info->size) return ReplayCodeError::kBadRecord;
      m.bytes.assign(raw.begin() + static_cast<std::ptrdiff_t>(at),
                     raw.begin() + static_cast<std::ptrdiff_t>(at + info->size));
      at += info->size;
    }
    predictor.Saw(m.sub, m.bytes);
    r.messages.push_back(std::move(m));
  }
  // The caller's round is written only after the whole record was read; on any error it stays as
  // it was.
  if (r.messages.empty()) return ReplayCodeError::kBadRecord;
  *round = std::move(r);
  return ReplayCodeError::kNone;
}
