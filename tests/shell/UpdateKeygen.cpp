// Makes the signing key pair of the test builds at build time (never kept in the
// repository): <dir>/update-public-key.h for the programs, <dir>/update-secret-key for the
// tests that sign packages.
#include <sodium.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || sodium_init() < 0)
        return 1;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    char text[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    const std::string dir = argv[1];
    FILE* header = std::fopen((dir + "/update-public-key.h").c_str(), "w");
    FILE* secret = std::fopen((dir + "/update-secret-key").c_str(), "wb");
    if (!header || !secret)
        return 1;
    std::fprintf(header, "#define VELMORA_UPDATE_PUBLIC_KEY \"%s\"\n", text);
    std::fwrite(sk, 1, sizeof sk, secret);
    return (std::fclose(header) == 0 && std::fclose(secret) == 0) ? 0 : 1;
}
