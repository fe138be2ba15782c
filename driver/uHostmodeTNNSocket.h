#pragma once
// TheNetNode on a Unix-domain socket; the baud rate is not used.
#include "driver/uHostmodeTNN.h"

class TTNC3HostmodeTNNSocket final : public TTNC3HostmodeTNN {
public:
  TTNC3HostmodeTNNSocket(std::string port, int baud, TDriverEnv env = {})
      : TTNC3HostmodeTNN(std::move(port), baud, std::move(env)) {}
  ~TTNC3HostmodeTNNSocket() override { StopWorker(); }
  TTransportKind Kind() const override { return tkTNNSocket; }

protected:
  std::shared_ptr<ITransport> CreateTransport() override {
    return std::make_shared<TUnixSocketTransport>(GetPort());
  }
};
