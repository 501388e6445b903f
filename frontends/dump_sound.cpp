// The dump's `sound`: which cards the machine has and the state of each.
#include <nlohmann/json.hpp>

#include "frontends/host.h"

namespace host {

namespace {

nlohmann::json fields_json(const vpc::StateFields& fields) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [name, value] : fields) std::visit([&j, &name](const auto& v) { j[name] = v; }, value);
  return j;
}

}  // namespace

nlohmann::json sound_json(const vpc::Machine& m) {
  nlohmann::json j;
  j["cards"] = vpc::sound_cards_name(m.config().sound);
  if (const vpc::Opl* fm = m.fm()) {
    j["fm"] = {{"chip", fm->kind() == vpc::Opl::Kind::opl3 ? "opl3" : "opl2"},
               {"opl3_mode", fm->opl3_mode()}};
  }
  if (const vpc::Sb16* sb = m.sb16()) j["sb16"] = fields_json(sb->state());
  if (const vpc::Gus* gus = m.gus()) j["gus"] = fields_json(gus->state());
  nlohmann::json dma = nlohmann::json::array();
  for (int n = 0; n < vpc::Dma::kChannels; ++n) {
    const vpc::Dma::Channel& c = m.dma().channel(n);
    dma.push_back({{"channel", n},
                   {"masked", c.masked},
                   {"mode", c.mode},
                   {"address", m.dma().linear_address(n)},
                   {"count_register", c.count},  // units left less one: FFFFh once it has run out
                   {"base_count_register", c.base_count}});
  }
  j["dma"] = dma;
  return j;
}

}  // namespace host
