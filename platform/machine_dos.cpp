// Where the machine meets its DOS: the services the processor's ROM reaches, and the DOS of the
// machine a built-in program runs on.
#include "platform/cpu/services.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace vpc::dos {

Dos& current_dos() { return current_machine().dos(); }

cpu::ServiceResult divide_error(Machine& m, cpu::Registers& r) { return m.dos().divide_error(r); }
cpu::ServiceResult terminate(Machine& m, cpu::Registers& r) { return m.dos().terminate(r); }
cpu::ServiceResult dos_service(Machine& m, cpu::Registers& r) { return m.dos().int21(r); }
cpu::ServiceResult resident(Machine& m, cpu::Registers& r) { return m.dos().resident(r); }
cpu::ServiceResult multiplex(Machine& m, cpu::Registers& r) { return m.dos().multiplex(r); }
void xms_call(Machine& m, cpu::Registers& r) { m.dos().xms().call(r); }

}  // namespace vpc::dos
