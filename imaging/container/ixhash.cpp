/*
 * Computes a digest with OpenSSL's EVP functions behind a stream interface. The constructor picks
 * the algorithm and starts the context. Unbuffered writes feed that context directly, while
 * buffered ones collect in a memory stream that GetHash feeds in as one block. GetHash finishes
 * the context once and keeps the text for later calls.
 */
#include "imaging/container/ixhash.h"

#include <openssl/evp.h>

#include "imaging/container/ixstreams.h"

namespace {

const char* DigestName(std::uint16_t Algorithm) {
  switch (Algorithm) {
    case CALG_MD2:
      return "MD2";
    case CALG_MD4:
      return "MD4";
    case CALG_MD5:
      return "MD5";
    case CALG_SHA1:
      return "SHA1";
    // MD5 and SHA-1 digests of the same data, joined: 16 + 20 bytes, so 72 hex digits.
    case CALG_SSL3_SHAMD5:
      return "MD5-SHA1";
    case CALG_SHA_256:
      return "SHA256";
    case CALG_SHA_384:
      return "SHA384";
    case CALG_SHA_512:
      return "SHA512";
    default:
      return nullptr;
  }
}

}  // namespace

void TIXHashStream::MDFree::operator()(evp_md_st* p) const { EVP_MD_free(p); }
void TIXHashStream::CtxFree::operator()(evp_md_ctx_st* p) const { EVP_MD_CTX_free(p); }

TIXHashStream::TIXHashStream(std::uint16_t Algorithm, bool Buffered) {
  m_CryptHash.reset(EVP_MD_CTX_new());
  if (!m_CryptHash) throw EIXHashError("Unable to use CryptoAPI");
  const char* name = DigestName(Algorithm);
  // An unknown identifier leaves the name null and an algorithm the provider lacks makes the fetch
  // return null; both leave m_CryptProvider empty and raise the same error below.
  if (name) m_CryptProvider.reset(EVP_MD_fetch(nullptr, name, nullptr));
  if (!m_CryptProvider || EVP_DigestInit_ex(m_CryptHash.get(), m_CryptProvider.get(), nullptr) != 1)
    throw EIXHashError("Unable to create Crypto Hash");
  if (Buffered) m_MemStream = std::make_unique<TMemoryStream>();
}

TIXHashStream::~TIXHashStream() = default;

void TIXHashStream::RequireBuffered(const char* Operation) const {
  if (!m_MemStream)
    throw EStreamError(std::string(Operation) + " error. Hash stream not Buffered, please create Buffered stream.");
}

void TIXHashStream::AddHashData(const void* Buffer, std::size_t Count) {
  // A finalised context takes no more data, so the flag is tested before OpenSSL is called.
  if (m_Finished || EVP_DigestUpdate(m_CryptHash.get(), Buffer, Count) != 1)
    throw EIXHashError("Unable to add hash data");
}

std::int32_t TIXHashStream::Read(void* Buffer, std::int32_t Count) {
  RequireBuffered("Read");
  return m_MemStream->Read(Buffer, Count);
}

std::int32_t TIXHashStream::Write(const void* Buffer, std::int32_t Count) {
  // Buffered bytes bypass the context, so they are still accepted after GetHash, but the digest
  // text stays as it was.
  if (m_MemStream) return m_MemStream->Write(Buffer, Count);
  // Stops a negative count before the cast to size_t, where -1 would become a huge length.
  if (Count <= 0) return 0;
  AddHashData(Buffer, std::size_t(Count));
  return Count;
}

std::int64_t TIXHashStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  RequireBuffered("Seek");
  return m_MemStream->Seek(Offset, Origin);
}

std::string TIXHashStream::GetHash() {
  if (m_Finished) return m_Digest;
  // Hashes from the start of the buffer over its full size, whatever the current stream position.
  if (m_MemStream) AddHashData(m_MemStream->Memory(), std::size_t(m_MemStream->Size()));
  const int size = EVP_MD_CTX_get_size(m_CryptHash.get());
  if (size <= 0) throw EIXHashError("Unable to create hash");
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Set before finalising, so if that fails the digest stays empty and later calls return the
  // empty text without touching the context again.
  m_Finished = true;
  if (EVP_DigestFinal_ex(m_CryptHash.get(), value, &length) != 1) return m_Digest;
  static const char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length && i < unsigned(size); ++i) {
    // High four bits first: the byte 0xA7 becomes "a7".
    m_Digest += digits[value[i] >> 4];
    m_Digest += digits[value[i] & 15];
  }
  return m_Digest;
}

void TIXHashStream::SaveToStream(TStream* Stream) {
  RequireBuffered("SaveToStream");
  m_MemStream->SaveToStream(Stream);
}

void TIXHashStream::LoadFromStream(TStream* Stream) {
  RequireBuffered("LoadFromStream");
  m_MemStream->LoadFromStream(Stream);
}

void TIXHashStream::SaveToFile(const std::string& FileName) {
  RequireBuffered("SaveToStream");  // before the file is created
  TIXWideFileStream file(FileName, fmCreate);
  SaveToStream(&file);
}

void TIXHashStream::LoadFromFile(const std::string& FileName) {
  TIXWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}
