// libFuzzer target of the gdb stub's input: any bytes as what a debugger sends. The stream gives
// the same events however it is cut, and every packet in it is answered by the protocol
// session over a target in plain memory without a crash; a reply is always a whole packet's
// payload (no '$' or '#' unescaped).
#include <cstdint>
#include <string_view>
#include <vector>

#include "pil/gdb_packet.h"
#include "pil/gdb_session.h"
#include "tests/fuzz_support/fuzz_checks.h"
#include "tests/pil/fake_debug_target.h"

namespace {

bool Same(const std::vector<pil::gdb::Event>& a, const std::vector<pil::gdb::Event>& b) {
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); n++) {
    if (a[n].kind != b[n].kind || a[n].payload != b[n].payload) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<pil::gdb::Event> whole, cut;
  pil::gdb::PacketReader{}.feed(bytes, whole);
  pil::gdb::PacketReader reader;
  // Cut where the first byte says, then byte by byte.
  const size_t first = size == 0 ? 0 : data[0] % size;
  reader.feed(bytes.substr(0, first), cut);
  for (size_t n = first; n < size; n++) reader.feed(bytes.substr(n, 1), cut);
  if (!Same(whole, cut)) fuzz_support::Broken("the events depend on how the stream is cut", "");

  pil_test::FakeTarget target;
  pil::gdb::Session session(target);
  for (const pil::gdb::Event& event : whole) {
    if (event.kind != pil::gdb::Event::Packet) continue;
    const pil::gdb::Session::Reply reply = session.handle(event.payload);
    if (reply.packet && reply.packet->find_first_of("$#") != std::string::npos) {
      fuzz_support::Broken("a reply with '$' or '#' in it", *reply.packet);
    }
    if (reply.close) break;
    // A resumed target stops again at once, as a breakpoint would stop it.
    if (reply.resumed && !target.stopped()) target.hit_breakpoint();
  }
  return 0;
}
