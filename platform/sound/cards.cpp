// The sound cards put into the machine: the DMA controllers, the FM chip, the Sound Blaster 16
// and the GUS, on the port bus, with their interrupts, their events and their sound.
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace vpc {

void Machine::attach_sound_cards() {
  const SoundCards& cards = config_.sound;
  const bool heard = !config_.listeners.empty();
  const auto trace_to_machine = [this](const TraceEvent& e) { trace(e); };
  // A card's IRQ 2 is the bus's IRQ 2 pin, which an AT wires to the slave's IRQ 9.
  const auto raise = [this](int irq) { pics_.raise(irq); };
  dma_.set_memory(memory_.get(), kMemoryBytes);
  dma_.attach(ports_);
  dma_.trace = trace_to_machine;
  if (cards.fm != SoundCards::Fm::none) {
    adlib_.attach(ports_);
    if (heard) sound_.add_source(&adlib_);
  }
  if (cards.sb16) {
    Sb16::Wiring w{&dma_, &sched_, raise, trace_to_machine, {}};
    w.fm_volume = [this](Nanos t, double left, double right) { adlib_.set_gain(t, left, right); };
    sb16_ = std::make_unique<Sb16>(std::move(w));
    sb16_->attach(ports_);
    adlib_.attach_card(ports_, Sb16::kBase);
    for (int channel : {1, 5}) dma_.connect(channel, sb16_.get());
    sb16_->set_heard(heard);
    if (heard) sound_.add_source(sb16_.get());
    // Where programs of the period look for the card: base, interrupt, DMA, 16-bit DMA, type.
    dos_->environment()["BLASTER"] = "A220 I7 D1 H5 T6";
  }
  if (cards.gus) {
    gus_ = std::make_unique<Gus>(Gus::Wiring{&dma_, &sched_, raise, trace_to_machine});
    gus_->attach(ports_);
    dma_.connect(3, gus_.get());
    gus_->set_heard(heard);
    if (heard) sound_.add_source(gus_.get());
    // Base, playback and recording DMA, the GF1's and the MIDI interrupt; where its files are.
    dos_->environment()["ULTRASND"] = "240,3,3,5,5";
    dos_->environment()["ULTRADIR"] = "C:\\ULTRASND";
  }
}

}  // namespace vpc
