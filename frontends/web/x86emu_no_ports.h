/* A browser has no ports of its own to reach. libx86emu's code names the host's port
   instructions, though the processor core never lets it reach them (it hands every guest port
   access to the machine); the page's build of the library is given these, which reach nothing. */
#ifndef ARTPACK_WEB_X86EMU_NO_PORTS_H
#define ARTPACK_WEB_X86EMU_NO_PORTS_H

static inline unsigned char inb(unsigned short port) { (void)port; return 0xFF; }
static inline unsigned short inw(unsigned short port) { (void)port; return 0xFFFF; }
static inline unsigned int inl(unsigned short port) { (void)port; return 0xFFFFFFFFu; }
static inline void outb(unsigned char value, unsigned short port) { (void)value; (void)port; }
static inline void outw(unsigned short value, unsigned short port) { (void)value; (void)port; }
static inline void outl(unsigned int value, unsigned short port) { (void)value; (void)port; }

#endif
