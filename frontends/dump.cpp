/*
 * Turns the machine's state after a run into one JSON text. dump_json takes the machine by const
 * reference and fills a single object step by step, passing raw bytes through hex and leaving the
 * sound part to sound_json. What may be absent is either null, like an exit status, or left out as
 * a key, like the guest and the VESA mode.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "frontends/host.h"
#include "platform/dos/dos.h"

namespace host {

nlohmann::json sound_json(const vpc::Machine& m);  // dump_sound.cpp

namespace {
std::string hex(const uint8_t* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  // High nibble first, so the byte 0x3A gives "3a" and byte i starts at digit 2 * i.
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}
}  // namespace

std::string dump_json(const vpc::Machine& m, const vpc::RunResult& result, const std::string& program) {
  const vpc::Vga& vga = m.vga();
  nlohmann::json j;
  j["program"] = program;
  j["ended"] = vpc::ended_name(result.ended);
  j["exit_status"] = result.exit_status ? nlohmann::json(*result.exit_status) : nlohmann::json(nullptr);
  // Nanoseconds to milliseconds, keeping the fraction: 1500000 becomes 1.5.
  j["virtual_ms"] = static_cast<double>(m.now()) / 1e6;
  if (const auto& g = m.dos().last_guest()) {
    // The last DOS program on the processor: where it was when it ended or the run stopped.
    char where[16];
    // The segment is in the high 16 bits: 0x12340100 prints as 1234:0100.
    std::snprintf(where, sizeof where, "%04X:%04X", g->address >> 16, g->address & 0xFFFF);
    j["guest"] = {{"program", g->program},
                  {"cs_ip", where},
                  {"exit_status", g->status ? nlohmann::json(*g->status) : nlohmann::json(nullptr)}};
  }
  j["frames"] = m.frames();
  j["video_mode"] = m.bda()[pc::bda::kVideoMode];
  // A VESA mode lies over the VGA mode the BIOS data area names: its number, width and height.
  if (vga.svga.active())
    j["vesa_mode"] = {{"mode", vga.svga.mode->number},
                      {"width", vga.svga.mode->width},
                      {"height", vga.svga.mode->height},
                      {"bits", vga.svga.mode->bits}};
  j["cursor"] = {{"row", m.cursor_row() + 1}, {"col", m.cursor_column() + 1}};
  j["cursor_visible"] = !vga.cursor_hidden();
  nlohmann::json rows = nlohmann::json::array();
  // A row is as wide as the mode's text: 40 cells in the 40-column modes, else 80.
  const int columns = vga.text_columns() <= 40 ? 40 : 80;
  for (int r = 0; r < 25; ++r) {
    std::string line;
    // A cell takes two bytes and only the first, the character, is read: in 80 columns, r = 1 and
    // c = 2 give byte 164.
    for (int c = 0; c < columns; ++c)
      line += static_cast<char>(vga.text[static_cast<std::size_t>((r * columns + c) * 2)]);
    // The JSON library throws on dumping invalid UTF-8, so raw code page bytes can't go in.
    rows.push_back(vpc::cp437_to_utf8(line));
  }
  j["screen_text"] = rows;
  j["text_memory_hex"] = hex(vga.text.data(), vga.text.size());
  nlohmann::json keys = nlohmann::json::array();
  for (const auto& k : m.key_buffer().keys()) keys.push_back({{"ascii", k.ascii}, {"scan", k.scan}});
  j["keyboard_buffer"] = keys;
  j["vectors_restored"] = m.vectors().restored();
  const bool on = m.speaker().on();
  j["speaker"] = {{"on", on}, {"hz", m.speaker().hz()}};
  std::vector<uint8_t> dac;
  // Three bytes an entry, so entry n starts at hex digit 6 * n.
  for (const auto& e : vga.dac) {
    dac.push_back(e.r);
    dac.push_back(e.g);
    dac.push_back(e.b);
  }
  j["dac_hex"] = hex(dac.data(), dac.size());
  j["crtc"] = {
      {"start", vga.display_start()}, {"max_scan", vga.crtc[0x09] & 0x1F}, {"offset", vga.line_offset()}};
  j["display_off"] = vga.display_off();
  j["bios_ticks"] = m.bda_dword(pc::bda::kTickCount);
  j["sound"] = sound_json(m);
  // Keys come out sorted by name, whatever the order of the assignments above.
  return j.dump(1);
}

}  // namespace host
