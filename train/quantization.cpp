/*
 * Rounds the dense tensors to the exporter's grids, reading the float model without changing it.
 */
#include "quantization.h"

namespace Brantoxel::Train {

void quantizeDense(const Model& model, TensorSet& out) {
    const float layerSum = ActivationUnits * WeightUnits;
    // A bias is added to products of activation and weight, so its step is 1/(127*64) = 1/8128.
    const float units[TensorCount] = {0, 0, ActivationUnits, WeightUnits, layerSum, WeightUnits, layerSum,
                                       WeightUnits, layerSum};
    for (Tensor id : DenseTensors)
        for (size_t i = 0; i < out[id].size(); ++i) out[id][i] = onGrid(model.tensors[id][i], units[id]);
}

} // namespace Brantoxel::Train
