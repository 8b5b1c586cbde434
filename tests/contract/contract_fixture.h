// Shared set-up for the contract tests: a clean Scene state and a fresh recording platform for
// every test, a run of the whole program with its standard error captured, and small helpers
// for comparing parts of the call log.
#ifndef VARNELLE_TESTS_CONTRACT_CONTRACT_FIXTURE_H
#define VARNELLE_TESTS_CONTRACT_CONTRACT_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/scene.h"
#include "tests/contract/recording_platform.h"

class ContractTest : public ::testing::Test {
protected:
    struct Run {
        int exitStatus;
        std::string standardError;
    };

    void SetUp() override;
    // Every test also checks that the stand-in saw no misuse.
    void TearDown() override;

    // Calls WinMain the way the platform's start-up does, with arguments it must ignore.
    Run RunProgram();
    // StartGraphics then LoadModel, both expected to succeed; the log is cleared afterwards so
    // that a test sees only what follows.
    void StartScene();
};

// The calls from the first one starting with `first` up to and including the first one after
// it starting with `last`; empty when either is missing.
std::vector<std::string> Slice(const std::vector<std::string>& texts, const std::string& first,
                               const std::string& last);
// The calls of the log after the first one starting with `after`.
std::vector<std::string> After(const std::vector<std::string>& texts, const std::string& after);

// A material whose every component differs from the others, derived from `seed`.
D3DMATERIAL8 DistinctMaterial(float seed);
bool SameBits(const void* a, const void* b, size_t size);
uint32_t Bits(float value);

// How the stand-in writes the start-up calls, for the values the program must pass.
std::string ExpectedCreateDevice(HWND focus, int backBufferFormat);
extern const char kExpectedLoadMesh[];
// One frame as the stand-in writes it: the world turned by `angle` (as the log prints it), then
// subset i drawn with material i and textures[i] (a texture's name, or "NULL").
std::vector<std::string> ExpectedFrame(const std::string& angle,
                                       const std::vector<std::string>& textures);

#endif
