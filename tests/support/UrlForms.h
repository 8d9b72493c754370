#pragma once

#include <array>
#include <string_view>

namespace lumivant::testing {

// Addresses as a user may write them in server.json, each with the form the
// web engine reports for it. The unit tests hold the shell's URL type to this
// table, and the host tests hold the engine to it.
struct WrittenUrl {
  std::string_view written;
  std::string_view engineForm;
};

inline constexpr std::array<WrittenUrl, 15> kWrittenUrls = {{
    {"http://127.1:8765/", "http://127.0.0.1:8765/"},
    {"http://0x7f.0.0.1:8765/lab/", "http://127.0.0.1:8765/lab/"},
    {"http://0177.0.0.01:8765/", "http://127.0.0.1:8765/"},
    {"http://2130706433:8765/", "http://127.0.0.1:8765/"},
    {"http://127.0.0.1.:8765/", "http://127.0.0.1:8765/"},
    {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90"
     "\xEF\xBC\x8E\xEF\xBC\x91:8765/",
     "http://127.0.0.1:8765/"},  // full-width digits and dots
    {"http://LAB.Example.ORG:80/app", "http://lab.example.org/app"},
    {"https://lab.example.org:443", "https://lab.example.org/"},
    {"https://lab.example.org:8443?x=1", "https://lab.example.org:8443/?x=1"},
    {"https://\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95/app/",
     "https://xn--fsqu00a.xn--0zwm56d/app/"},  // 例子.测试
    {"https://B\xC3\xBC"
     "cher.example/",
     "https://xn--bcher-kva.example/"},
    {"https://fa\xC3\x9F.example/", "https://xn--fa-hia.example/"},  // ß kept, not mapped to ss
    {"http://user:secret@127.1:8765", "http://user:secret@127.0.0.1:8765/"},
    {"http://[0:0:0:0:0:0:0:1]:8765/", "http://[::1]:8765/"},
    // Two runs of zeros as long as each other: the first is the one written short.
    {"http://[fd00:0:0:1:0:0:1:1]:8765/", "http://[fd00::1:0:0:1:1]:8765/"},
}};

}  // namespace lumivant::testing
