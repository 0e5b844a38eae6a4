// A UART (UART0): baud divisors latched by the line-control write, frame format, 16-byte
// transmit and receive FIFOs (or 1-byte holding registers without FEN), a transmitter that sends
// one frame per (start + data + parity + stop) bit times, receive, receive-timeout, transmit and
// overrun interrupt conditions, error flags.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/chip/clock_ratio.h"
#include "sim/chip/register_write.h"

namespace sim::chip {

struct SerialByte {
  uint64_t clock;  // processor clock at which the frame's last stop bit ended
  uint8_t byte;
};

class UartPort {
 public:
  static constexpr unsigned kFifoDepth = 16;
  static constexpr unsigned kRegisterCount = 13;

  UartPort(std::string name, uint32_t base);

  uint32_t read(uint32_t offset);
  void write(uint32_t offset, RegisterWrite w);
  // `now` is the clock at the start of the interval; `clocked`: the UART's clock gate is open.
  void advance(uint64_t clocks, uint64_t now, uint32_t system_clock_hz, bool clocked);
  // Clocks until time alone next raises an unmasked interrupt condition (UINT64_MAX when it
  // cannot): the receive timeout while data waits, or, with the transmit interrupt unmasked,
  // the end of the frame on the line (which lets the next byte leave the FIFO).
  uint64_t clocks_to_next_event(uint32_t system_clock_hz, bool clocked) const;
  // A frame that has just arrived on the receive line.
  void receive(uint8_t byte, bool clocked);

  uint32_t interrupt_status() const;  // MIS
  const std::vector<uint8_t>& accepted() const { return accepted_; }
  const std::vector<SerialByte>& transmitted() const { return transmitted_; }
  void clear_logs();
  // Registers, FIFOs and the line back to power-on; the logs of bytes sent (the bench's) go on.
  void power_on_reset();
  uint64_t lost_transmit_bytes() const { return lost_tx_; }  // written while the FIFO was full
  uint64_t lost_receive_bytes() const { return lost_rx_; }   // overruns and disabled receiver
  uint32_t divisor_64ths() const { return ibrd_latched_ * 64 + fbrd_latched_; }
  bool high_speed() const;
  unsigned frame_bits() const;

 private:
  unsigned capacity() const;
  unsigned trigger_level(unsigned selector_shift) const;
  uint64_t frame_units() const;
  uint64_t bit_units() const;
  bool transmitter_on() const;
  ClockRatio units_per_clock(uint32_t system_clock_hz) const;
  void start_next_frame();
  void pop_transmit();
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  std::string name_;
  uint32_t base_;

  // The registers in table order (see uart_port.cpp); IBRD and FBRD as written.
  std::array<uint32_t, kRegisterCount> regs_;
  uint32_t ibrd_latched_ = 0, fbrd_latched_ = 0;  // in use since the last LCRH write

  // Time inside the UART counts in 64ths of its baud clock, so fractional divisors are exact.
  ClockRatio units_per_clock_;

  std::deque<uint8_t> tx_fifo_;
  bool shifting_ = false;
  uint8_t shift_byte_ = 0;
  uint64_t shift_left_ = 0;  // units until the frame in the shift register is out

  std::deque<uint16_t> rx_fifo_;  // data in bits 7:0, its error flags in bits 11:8
  bool overrun_pending_ = false;
  bool timeout_armed_ = false;
  uint64_t rx_idle_units_ = 0;

  std::vector<uint8_t> accepted_;
  std::vector<SerialByte> transmitted_;
  uint64_t lost_tx_ = 0;
  uint64_t lost_rx_ = 0;
};

}  // namespace sim::chip
