// The serial console: formatted text out of one UART, with "\n" sent as "\r\n".
//
// Formatting is done digit by digit straight into the transmit FIFO: no heap, no buffer beyond
// the ten digits of a 32-bit number, so it fits the small main stack.
#include <cstdarg>

#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/tm4c123/registers.h"

using namespace tm4c123;

namespace {

constexpr uint32_t kConsoleBaud = 115200;

// Base of the console UART; 0 until UARTStdioInit picks one (output before that is dropped).
uint32_t g_console_base = 0;

void put_raw(char c) {
  while ((hw_read32(g_console_base + uart::kFr) & uart::kFrTxff) != 0) {
  }
  hw_write32(g_console_base + uart::kDr, static_cast<uint8_t>(c));
}

void put_char(char c) {
  if (c == '\n') {
    put_raw('\r');
  }
  put_raw(c);
}

void put_string(const char* s) {
  if (s == nullptr) {
    s = "(null)";
  }
  while (*s != '\0') {
    put_char(*s++);
  }
}

void put_unsigned(uint32_t value, uint32_t radix, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[10];  // 4294967295 has ten digits; hex needs eight
  unsigned count = 0;
  do {
    reversed[count++] = digits[value % radix];
    value /= radix;
  } while (value != 0);
  while (count > 0) {
    put_char(reversed[--count]);
  }
}

// Negated as unsigned, so the most negative value prints in full.
void put_signed(int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    put_char('-');
    magnitude = 0u - magnitude;
  }
  put_unsigned(magnitude, 10, false);
}

}  // namespace

void UARTStdioInit(uint32_t port) {
  if (port >= uart::kInstanceCount) {
    return;
  }
  const uint32_t base = uart::kUart0Base + port * uart::kInstanceStride;
  hw_set_bits(sysctl::kRcgcUart, 1u << port);
  (void)hw_read32(sysctl::kRcgcUart);  // a few clocks for the UART's clock to start
  UARTConfigSetExpClk(base, SysCtlClockGet(), kConsoleBaud, uart::kLcrh8N1);
  g_console_base = base;
}

// Conversions: %d %u %x %X %c %s %%. Anything else after '%' is sent as it stands.
void UARTprintf(const char* format, ...) {
  if (g_console_base == 0 || format == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      put_char(*p);
      continue;
    }
    const char conversion = *++p;
    switch (conversion) {
      case 'd':
        put_signed(static_cast<int32_t>(va_arg(args, int)));
        break;
      case 'u':
        put_unsigned(va_arg(args, unsigned), 10, false);
        break;
      case 'x':
        put_unsigned(va_arg(args, unsigned), 16, false);
        break;
      case 'X':
        put_unsigned(va_arg(args, unsigned), 16, true);
        break;
      case 'c':
        put_char(static_cast<char>(va_arg(args, int)));
        break;
      case 's':
        put_string(va_arg(args, const char*));
        break;
      case '%':
        put_char('%');
        break;
      case '\0':  // a lone '%' at the end of the format
        put_char('%');
        --p;
        break;
      default:
        put_char('%');
        put_char(conversion);
        break;
    }
  }
  va_end(args);
}
