// The gate's reading of a request head (ParseRequestHead), the first code
// that sees a client's bytes. The first byte chooses the limits: odd, the
// service's own (16 KB of head, 64 KB of body); even, small ones from the
// next two bytes, so the head and body limits are met within a short input.
// The rest is what the client sent so far.
//
// Whatever the bytes: an answer of "more to come" only while no blank line
// has come and the head limit is not reached; a refusal is 400, 411, 413 or
// 431 with a reason; a head taken ends in its blank line within the input
// and the head limit, has a Content-Length within the body limit, header
// names in lower case and no Transfer-Encoding (the HTTP server behind the
// gate would read a body in chunks the gate never counted). The gate reads
// the head again on every piece that arrives: a prefix of the input is
// "more to come" or what the whole input is, and the head alone (without
// the body after it) is read as the whole input is.
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "service/http_gate.h"

namespace {

using zv::HeadResult;
using zv::RequestHead;

bool SameHead(const RequestHead& a, const RequestHead& b) {
  return a.method == b.method && a.target == b.target && a.headers == b.headers &&
         a.content_length == b.content_length && a.size == b.size;
}

bool SameResult(const std::optional<HeadResult>& a, const std::optional<HeadResult>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->head.has_value() != b->head.has_value()) return false;
  return a->head ? SameHead(*a->head, *b->head) : a->status == b->status && a->reason == b->reason;
}

void CheckHead(const QByteArray& bytes, const zv::GateLimits& limits, const RequestHead& head) {
  if (head.size < 4 || head.size > bytes.size() || head.size > limits.head_bytes) std::abort();
  if (bytes.mid(head.size - 4, 4) != "\r\n\r\n") std::abort();
  if (head.content_length < 0 || head.content_length > limits.body_bytes) std::abort();
  if (head.method.isEmpty() || !head.target.startsWith('/')) std::abort();
  for (const auto& [name, value] : head.headers) {
    if (name.isEmpty()) std::abort();
    for (const char c : name)
      if (c >= 'A' && c <= 'Z') std::abort();
    if (name == "transfer-encoding") std::abort();
  }
}

void Check(const QByteArray& bytes, const zv::GateLimits& limits) {
  const std::optional<HeadResult> result = zv::ParseRequestHead(bytes, limits);
  const qsizetype end = bytes.indexOf("\r\n\r\n");
  if (!result) {
    // Waiting is only for a head that may still come within the limit.
    if (end >= 0 || bytes.size() >= limits.head_bytes) std::abort();
    return;
  }
  if (result->head) {
    CheckHead(bytes, limits, *result->head);
    // The body after the head changes nothing.
    if (!SameResult(result, zv::ParseRequestHead(bytes.left(result->head->size), limits))) std::abort();
  } else {
    const int s = result->status;
    if ((s != 400 && s != 411 && s != 413 && s != 431) || result->reason.empty()) std::abort();
  }
  // What came before: "more to come", or the same answer. A spread of
  // prefixes, and each of those that end around the blank line.
  const qsizetype n = bytes.size();
  const auto prefix = [&](qsizetype length) {
    const std::optional<HeadResult> part = zv::ParseRequestHead(bytes.left(length), limits);
    if (part && !SameResult(part, result)) std::abort();
  };
  for (qsizetype length = 0; length < n; length += n / 16 + 1) prefix(length);
  if (end >= 0)
    for (qsizetype length = std::max<qsizetype>(end - 2, 0); length < std::min(end + 4, n); ++length) prefix(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  zv::GateLimits limits;
  if (!(data[0] & 1)) {
    limits.head_bytes = 16 + data[1] * 8;  // 16 B to 2 KB
    limits.body_bytes = data[2] * 4;       // 0 to 1020 B
  }
  Check(QByteArray(reinterpret_cast<const char*>(data) + 3, static_cast<qsizetype>(size - 3)), limits);
  return 0;
}
