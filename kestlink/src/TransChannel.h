/*
 * Declares the channel object, which serves ITransChannel over one Link. Connect sets host_, port_
 * and haveAddress_, and run() reads them when it connects. After each exchange status_, errorCode_
 * and errorText_ hold the outcome that the Get methods report.
 */
#pragma once
// The channel: one connection to the payment service through the link client, one
// exchange at a time.
#include <atomic>
#include <memory>
#include <string>

#include "Dual.h"
#include "kestlink/Kestlink_TLB.h"
#include "kestlink/link.h"

namespace kestlink {

class TransChannel final : public Dual<Kestlink_TLB::ITransChannel> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override;

  HRESULT Init(std::int32_t* version) override;
  HRESULT Done() override;
  HRESULT Connect(BSTR host, std::int32_t port, std::int32_t flags, std::int32_t* result) override;
  HRESULT Disconnect() override;
  HRESULT Exchange(Kestlink_TLB::ITransData** request, Kestlink_TLB::ITransData** response, std::int32_t timeLimit,
                   std::int32_t* result) override;
  HRESULT GetErrorText(BSTR* text) override;
  HRESULT GetErrorCode(std::int32_t* code) override;
  HRESULT GetStatus(std::int32_t* status) override;
  HRESULT IsConnected(std::int32_t* connected) override;
  HRESULT GetVersion(BSTR* text) override;
  HRESULT Cancel() override;

 private:
  Outcome run(const protocol::Fields& request, std::chrono::steady_clock::duration limit);

  Link link_;
  std::string host_;
  std::string port_;
  // Tells a channel that was never given an address from one given an empty host.
  bool haveAddress_ = false;
  // Atomic because Cancel may run while Exchange waits, e.g. from a handler called inside that
  // wait.
  std::atomic<bool> exchanging_{false};
  std::atomic<bool> cancelled_{false};
  std::int32_t status_ = 0;
  std::int32_t errorCode_ = 0;
  std::string errorText_;  // Windows-1251
};

}  // namespace kestlink
