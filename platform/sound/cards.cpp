// The sound cards put into the machine: the DMA controllers, the FM chip, the Sound Blaster 16
// and the GUS, on the port bus, with their interrupts, their events and their sound.
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace vpc {

void attach_sound_cards(Machine& m) {
  const SoundCards& cards = m.config_.sound;
  const bool heard = !m.config_.listeners.empty();
  Machine* machine = &m;
  const auto trace_to_machine = [machine](const TraceEvent& e) { machine->trace(e); };
  // A card's IRQ 2 is the bus's IRQ 2 pin, which an AT wires to the slave's IRQ 9.
  const auto raise = [machine](int irq) { machine->pics_.raise(irq); };
  m.dma_.set_memory(m.memory_.get(), Machine::kMemoryBytes);
  m.dma_.attach(m.ports_);
  m.dma_.trace = trace_to_machine;
  if (cards.fm != SoundCards::Fm::none) {
    m.adlib_.attach(m.ports_);
    if (heard) m.sound_.add_source(&m.adlib_);
  }
  if (cards.sb16) {
    Sb16::Wiring w{&m.dma_, &m.sched_, raise, trace_to_machine, {}};
    w.fm_volume = [machine](Nanos t, double left, double right) { machine->adlib_.set_gain(t, left, right); };
    m.sb16_ = std::make_unique<Sb16>(std::move(w));
    m.sb16_->attach(m.ports_);
    m.adlib_.attach_card(m.ports_, Sb16::kBase);
    for (int channel : {1, 5}) m.dma_.connect(channel, m.sb16_.get());
    m.sb16_->set_heard(heard);
    if (heard) m.sound_.add_source(m.sb16_.get());
    // Where programs of the period look for the card: base, interrupt, DMA, 16-bit DMA, type.
    m.dos_->environment()["BLASTER"] = "A220 I7 D1 H5 T6";
  }
  if (cards.gus) {
    m.gus_ = std::make_unique<Gus>(Gus::Wiring{&m.dma_, &m.sched_, raise, trace_to_machine});
    m.gus_->attach(m.ports_);
    m.dma_.connect(3, m.gus_.get());
    m.gus_->set_heard(heard);
    if (heard) m.sound_.add_source(m.gus_.get());
    // Base, playback and recording DMA, the GF1's and the MIDI interrupt; where its files are.
    m.dos_->environment()["ULTRASND"] = "240,3,3,5,5";
    m.dos_->environment()["ULTRADIR"] = "C:\\ULTRASND";
  }
}

}  // namespace vpc
