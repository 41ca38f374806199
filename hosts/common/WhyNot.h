// Why a generator did not fire, or an estimator stayed at 0, in the last
// iteration: the factor that held it there, down to the words of the line.
#ifndef KOVA_HOSTS_WHYNOT_H
#define KOVA_HOSTS_WHYNOT_H

#include <string>

namespace kova {
class DataInterface;
class ExplainInterface;
}  // namespace kova

namespace kova::explain {

// The generator numbered as ExplainInterface numbers them, by its label
// ("initial-question:ask"), or -1.
int GeneratorNamed(const kova::ExplainInterface& explain, const std::string& label);
// The estimator by its name or, for an inner term, its key
// ("you-xxx-insult/2"), or -1.
int EstimatorNamed(const kova::DataInterface& data, const std::string& name);

std::string WhyNotGenerator(const kova::DataInterface& data, const kova::ExplainInterface& explain, int g);
std::string WhyNotEstimator(const kova::DataInterface& data, const kova::ExplainInterface& explain, int i);

}  // namespace kova::explain

#endif
