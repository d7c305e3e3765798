#include "decode/WaveTables.h"

#include <cmath>

namespace tavlin {

namespace {

// clang-format off
constexpr std::array<WaveTable, 5> kWaveTables = {{
    // Natural
    WaveTable{{
        WaveRow{132, 137, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 142, 143, 145, 146, 149, 154, 162, 176, 194, 211, 218, 204, 174, 138},
        WaveRow{124, 119, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 114, 113, 111, 110, 107, 102, 94, 80, 62, 45, 38, 52, 82, 118},
        WaveRow{143, 152, 150, 145, 144, 148, 154, 160, 169, 181, 197, 212, 214, 197, 166, 136, 113, 104, 106, 111, 112, 108, 102, 96, 87, 75, 59, 44, 42, 59, 90, 120},
        WaveRow{113, 104, 106, 111, 112, 108, 102, 96, 87, 75, 59, 44, 42, 59, 90, 120, 143, 152, 150, 145, 144, 148, 154, 160, 169, 181, 197, 212, 214, 197, 166, 136},
    }},
    // Sine
    WaveTable{{
        WaveRow{128, 136, 145, 154, 162, 170, 178, 185, 192, 198, 203, 207, 211, 214, 216, 218, 218, 218, 216, 214, 211, 207, 203, 197, 192, 185, 178, 170, 162, 154, 145, 136},
        WaveRow{127, 119, 110, 101, 93, 85, 77, 70, 63, 57, 52, 48, 44, 41, 39, 37, 37, 37, 39, 41, 44, 48, 52, 58, 63, 70, 77, 85, 93, 101, 110, 119},
        WaveRow{128, 145, 162, 178, 192, 203, 211, 216, 218, 216, 211, 203, 191, 178, 162, 145, 127, 110, 93, 77, 63, 52, 44, 39, 37, 39, 44, 52, 64, 77, 93, 110},
        WaveRow{127, 110, 93, 77, 63, 52, 44, 39, 37, 39, 44, 52, 64, 77, 93, 110, 128, 145, 162, 178, 192, 203, 211, 216, 218, 216, 211, 203, 191, 178, 162, 145},
    }},
    // Square
    WaveTable{{
        WaveRow{218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218},
        WaveRow{38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38},
        WaveRow{218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38},
        WaveRow{38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218, 218},
    }},
    // Triangle 1
    WaveTable{{
        WaveRow{128, 133, 139, 144, 150, 156, 161, 167, 173, 178, 184, 190, 195, 201, 207, 212, 218, 212, 207, 201, 195, 190, 184, 178, 173, 167, 161, 156, 150, 144, 139, 133},
        WaveRow{127, 122, 116, 111, 105, 99, 94, 88, 82, 77, 71, 65, 60, 54, 48, 43, 37, 43, 48, 54, 60, 65, 71, 77, 82, 88, 94, 99, 105, 111, 116, 122},
        WaveRow{128, 139, 150, 162, 173, 184, 196, 207, 218, 207, 195, 184, 173, 161, 150, 139, 127, 116, 105, 93, 82, 71, 59, 48, 37, 48, 60, 71, 82, 94, 105, 116},
        WaveRow{127, 116, 105, 93, 82, 71, 59, 48, 37, 48, 60, 71, 82, 94, 105, 116, 128, 139, 150, 162, 173, 184, 196, 207, 218, 207, 195, 184, 173, 161, 150, 139},
    }},
    // Triangle 2
    WaveTable{{
        WaveRow{127, 139, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 151, 162, 173, 184, 196, 207, 218, 207, 195, 184, 173, 161, 150, 139},
        WaveRow{128, 116, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 93, 82, 71, 59, 48, 37, 48, 60, 71, 82, 94, 105, 116},
        WaveRow{128, 139, 150, 162, 173, 184, 196, 207, 218, 207, 195, 184, 173, 161, 150, 139, 127, 116, 105, 93, 82, 71, 59, 48, 37, 48, 60, 71, 82, 94, 105, 116},
        WaveRow{127, 116, 105, 93, 82, 71, 59, 48, 37, 48, 60, 71, 82, 94, 105, 116, 128, 139, 150, 162, 173, 184, 196, 207, 218, 207, 195, 184, 173, 161, 150, 139},
    }},
}};
// clang-format on

}  // namespace

const WaveTable& GetWaveTable(WaveTableId id) {
  return kWaveTables[static_cast<int>(id)];
}

WaveTableId RecognitionTable(RecognitionMethod recognitionMethod) {
  switch (recognitionMethod) {
    case RecognitionMethod::Sine:
      return WaveTableId::Sine;
    case RecognitionMethod::Square:
      return WaveTableId::Square;
    case RecognitionMethod::Triangle1:
      return WaveTableId::Triangle1;
    case RecognitionMethod::Triangle2:
      return WaveTableId::Triangle2;
    default:
      return WaveTableId::Natural;  // Natural, and DC Offset (synthesis only)
  }
}

WaveTableId DetectionTable(DetectionMethod detectionMethod) {
  switch (detectionMethod) {
    case DetectionMethod::Sine:
      return WaveTableId::Sine;
    case DetectionMethod::Square:
      return WaveTableId::Square;
    case DetectionMethod::Triangle:
      return WaveTableId::Triangle1;
    default:
      return WaveTableId::Natural;  // Natural, and Wave Midpoint (template unused)
  }
}

void LoadTemplates(const TuningSettings& settings, Templates& templates) {
  const WaveTable& recognition = GetWaveTable(RecognitionTable(settings.m_recognitionMethod));
  for (int row = 1; row <= 4; ++row) {
    for (int i = 1; i <= kCellSamples; ++i) {
      templates.m_recognition[row][i] = recognition[row - 1][i - 1];
    }
  }
  const WaveTable& detection = GetWaveTable(DetectionTable(settings.m_detectionMethod));
  for (int i = 1; i <= kCellSamples; ++i) templates.m_detection[i] = detection[0][i - 1];
}

int16_t RoundToLevel(float x) {
  const double sum = static_cast<double>(x) + 0.5;
  const double truncated = std::trunc(sum);
  // Keep the low 16 bits of the whole number, as a 16-bit store would.
  const int64_t whole = std::isfinite(truncated) && std::fabs(truncated) < 9.2e18
                            ? static_cast<int64_t>(truncated)
                            : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFFu));
}

}  // namespace tavlin
