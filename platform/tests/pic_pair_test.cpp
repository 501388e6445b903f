// The two cascaded interrupt controllers, driven through their ports as a program drives them,
// and the machine's own handlers for the lines nobody hooked.
#include "platform/devices/pic_pair.h"

#include <gtest/gtest.h>

#include "platform/bios/bda.h"
#include "platform/machine.h"

namespace {

struct Pair {
  vpc::PortBus bus;
  vpc::PicPair pics;
  Pair() { pics.attach(bus); }
  void out(uint16_t port, uint8_t v) { bus.write(port, v, 0); }
  uint8_t in(uint16_t port) { return bus.read(port, 0); }
  // The requests and the levels in service of one chip, read as a program reads them (OCW3).
  uint8_t irr(uint16_t command) {
    out(command, 0x0A);
    return in(command);
  }
  uint8_t isr(uint16_t command) {
    out(command, 0x0B);
    return in(command);
  }
  int next_vector() const {
    const int irq = pics.pending();
    return irq < 0 ? -1 : pics.vector(irq);
  }
  // Takes what the controllers pass on, as the processor does.
  void take() {
    const int irq = pics.pending();
    ASSERT_GE(irq, 0);
    pics.acknowledge(irq);
  }
};

TEST(InterruptControllers, TheBiosSetUpAnswersEachLineOnItsVectorWithTheAtMasks) {
  Pair p;
  EXPECT_EQ(p.in(0x21), 0xB8);
  EXPECT_EQ(p.in(0xA1), 0x9C) << "IRQ 8, 9, 13 and 14 open; 10, 11, 12 and 15 masked";
  p.out(0x21, 0x00);
  p.out(0xA1, 0x00);
  for (int irq = 0; irq < 16; ++irq) {
    if (irq == vpc::PicPair::kCascade) continue;
    p.pics.line(irq).raise();
    EXPECT_EQ(p.next_vector(), irq < 8 ? 0x08 + irq : 0x70 + irq - 8) << "IRQ " << irq;
    p.take();
    p.out(0xA0, 0x20);
    p.out(0x20, 0x20);
    EXPECT_EQ(p.isr(0x20) | p.isr(0xA0), 0) << "IRQ " << irq;
  }
}

// One step of a program and its devices, and the controllers' registers after it.
struct Step {
  const char* what;
  int raise;        // an IRQ raised, or -1
  uint16_t port;    // where a command goes (20h or A0h), or 0
  uint8_t command;  //
  bool take;        // the processor takes what is pending
  uint8_t master_irr, master_isr, slave_irr, slave_isr;
  int next;  // the vector pending after the step, or -1
};

TEST(InterruptControllers, ASlaveLineIsTakenThroughTheCascadeAndEndsWithAnEoiToEach) {
  const Step steps[] = {
      {"IRQ 10 and IRQ 5 raised", 10, 0, 0, false, 0x04, 0x00, 0x04, 0x00, 0x72},
      {"", 5, 0, 0, false, 0x24, 0x00, 0x04, 0x00, 0x72},
      {"IRQ 10 taken: in service at both; IRQ 5 waits", -1, 0, 0, true, 0x20, 0x04, 0x00, 0x04, -1},
      {"IRQ 8 on the slave waits for the master's cascade", 8, 0, 0, false, 0x24, 0x04, 0x01, 0x04, -1},
      {"the slave's specific EOI for its level 2", -1, 0xA0, 0x62, false, 0x24, 0x04, 0x01, 0x00, -1},
      {"the master's EOI: IRQ 8 goes ahead of IRQ 5", -1, 0x20, 0x20, false, 0x24, 0x00, 0x01, 0x00, 0x70},
      {"IRQ 8 taken", -1, 0, 0, true, 0x20, 0x04, 0x00, 0x01, -1},
      {"the master's EOI first lets IRQ 5 in", -1, 0x20, 0x20, false, 0x20, 0x00, 0x00, 0x01, 0x0D},
      {"IRQ 5 taken", -1, 0, 0, true, 0x00, 0x20, 0x00, 0x01, -1},
      {"a non-specific EOI on the slave ends its IRQ 8", -1, 0xA0, 0x20, false, 0x00, 0x20, 0x00, 0x00, -1},
      {"and one on the master its IRQ 5", -1, 0x20, 0x20, false, 0x00, 0x00, 0x00, 0x00, -1},
  };
  Pair p;
  p.out(0xA1, 0x00);
  p.out(0x21, 0x00);
  for (const Step& s : steps) {
    if (s.raise >= 0) p.pics.raise(s.raise);
    if (s.port) p.out(s.port, s.command);
    if (s.take) p.take();
    EXPECT_EQ(p.irr(0x20), s.master_irr) << s.what;
    EXPECT_EQ(p.isr(0x20), s.master_isr) << s.what;
    EXPECT_EQ(p.irr(0xA0), s.slave_irr) << s.what;
    EXPECT_EQ(p.isr(0xA0), s.slave_isr) << s.what;
    EXPECT_EQ(p.next_vector(), s.next) << s.what;
  }
}

TEST(InterruptControllers, MasksHoldRequestsAtEitherChipAndTheBusIrq2IsIrq9) {
  Pair p;
  p.pics.raise(10);
  EXPECT_EQ(p.next_vector(), -1) << "IRQ 10 is masked as the BIOS leaves it";
  EXPECT_EQ(p.irr(0xA0), 0x04) << "and still requested";
  p.pics.raise(2);
  EXPECT_EQ(p.irr(0xA0), 0x06) << "the bus's IRQ 2 arrives on the slave's input 1";
  EXPECT_EQ(p.next_vector(), 0x71);
  p.out(0x21, 0xBC);  // the cascade masked at the master
  EXPECT_EQ(p.next_vector(), -1);
  p.out(0x21, 0xB8);
  p.out(0xA1, 0x9A);  // IRQ 9 masked, IRQ 10 opened
  EXPECT_EQ(p.next_vector(), 0x72);
}

TEST(InterruptControllers, InitialisationPollSpecialMaskAndPriorityCommands) {
  Pair p;
  // A program's own set-up: vectors 50h and 58h, the master in automatic EOI.
  for (uint8_t v : {0x11, 0x50, 0x04, 0x03}) p.out(v == 0x11 ? 0x20 : 0x21, v);
  for (uint8_t v : {0x11, 0x58, 0x02, 0x01}) p.out(v == 0x11 ? 0xA0 : 0xA1, v);
  EXPECT_EQ(p.in(0x21), 0x00) << "initialisation clears the mask";
  EXPECT_EQ(p.in(0xA1), 0x00);
  p.pics.raise(0);
  EXPECT_EQ(p.next_vector(), 0x50);
  p.take();
  EXPECT_EQ(p.isr(0x20), 0x00) << "automatic EOI ends it as it is taken";
  p.pics.raise(14);
  EXPECT_EQ(p.next_vector(), 0x5E);
  p.take();
  EXPECT_EQ(p.isr(0xA0), 0x40) << "the slave still wants its EOI";
  p.out(0xA0, 0x20);

  Pair q;
  q.out(0x21, 0x00);
  q.pics.raise(3);
  q.pics.raise(6);
  q.out(0x20, 0x0C);  // poll
  EXPECT_EQ(q.in(0x20), 0x83) << "the poll answers level 3 and takes it";
  EXPECT_EQ(q.isr(0x20), 0x08);
  EXPECT_EQ(q.next_vector(), -1);
  q.out(0x20, 0x68);  // special mask mode: level 3, masked, holds off only itself
  q.out(0x21, 0x08);
  EXPECT_EQ(q.next_vector(), 0x0E);
  q.out(0x20, 0x48);
  EXPECT_EQ(q.next_vector(), -1) << "back to fully nested";
  q.out(0x20, 0x63);
  q.pics.raise(1);
  q.out(0x20, 0xC4);  // level 4 lowest: 5, 6, 7, 0, 1 ... in that order
  EXPECT_EQ(q.next_vector(), 0x0E);
  q.out(0x20, 0xC7);
  EXPECT_EQ(q.next_vector(), 0x09);
}

TEST(InterruptControllers, TheMachineEndsALineNobodyHookedAtBothChips) {
  struct Case {
    int irq;
    uint8_t last;  // what the BIOS data area notes: the master's levels in service
  } const cases[] = {{5, 0x20}, {10, 0x04}, {9, 0x04}, {15, 0x04}};
  for (const Case& c : cases) {
    vpc::Machine m{vpc::MachineConfig{}};
    m.out(0x21, 0x00);
    m.out(0xA1, 0x00);
    m.pics().raise(c.irq);
    m.step(0);
    EXPECT_EQ(m.pics().master().isr, 0) << "IRQ " << c.irq;
    EXPECT_EQ(m.pics().slave().isr, 0) << "IRQ " << c.irq;
    EXPECT_EQ(m.memory()[0x400 + pc::bda::kLastInterrupt], c.last) << "IRQ " << c.irq;
  }
}

}  // namespace
