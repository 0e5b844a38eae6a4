#include "sim/bench/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace sim::bench {

OutputFile::OutputFile(const std::string& path, bool binary) : path_(path) {
  if (path == "-") {
    out_ = &std::cout;
    return;
  }
  temp_path_ = path + ".part." + std::to_string(getpid());
  file_ = std::make_unique<std::ofstream>(
      temp_path_, binary ? std::ios::binary | std::ios::trunc : std::ios::trunc);
  if (!*file_) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  out_ = file_.get();
}

OutputFile::~OutputFile() {
  if (file_ && !committed_) {
    file_->close();
    std::remove(temp_path_.c_str());
  }
}

void OutputFile::commit() {
  if (!out_ || committed_) return;
  out_->flush();
  if (!file_) {
    committed_ = true;
    return;
  }
  file_->close();
  if (file_->fail() || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temp_path_.c_str());
    throw std::runtime_error("cannot write " + path_ + ": " + why);
  }
  committed_ = true;
}

}  // namespace sim::bench
