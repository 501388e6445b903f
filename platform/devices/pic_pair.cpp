#include "platform/devices/pic_pair.h"

namespace vpc {

PicPair::PicPair() {
  master_.cascade(kCascade, &slave_);
  master_.ended = [this](int level) {
    if (ended && level != kCascade) ended(level);
  };
  slave_.ended = [this](int level) {
    if (ended) ended(level + 8);
  };
}

void PicPair::raise(int irq) {
  if (irq == kCascade) irq = kRedirect;
  if (irq < 0 || irq > 15) return;
  line(irq).raise();
}

int PicPair::pending() const {
  const int level = master_.pending();
  if (level != kCascade) return level;
  const int slave = slave_.pending();
  return slave < 0 ? -1 : 8 + slave;
}

void PicPair::acknowledge(int irq) {
  if (irq < 0 || irq > 15) return;
  if (irq < 8) {
    master_.acknowledge(irq);
    return;
  }
  master_.acknowledge(kCascade);
  slave_.acknowledge(irq - 8);
}

bool PicPair::in_service(int irq) const {
  if (irq < 0 || irq > 15) return false;
  if (irq < 8) return (master_.isr & (1 << irq)) != 0;
  return (slave_.isr & (1 << (irq - 8))) != 0;
}

bool PicPair::end_unhandled(int irq) {
  if (!in_service(irq)) return false;
  if (irq >= 8) {
    slave_.end_level(irq - 8);
    irq = kCascade;
  }
  // The slave may still hold another level in service below a nested one; the cascade stays in
  // service at the master until the slave has none.
  if (irq != kCascade || slave_.isr == 0) master_.end_level(irq);
  return true;
}

}  // namespace vpc
