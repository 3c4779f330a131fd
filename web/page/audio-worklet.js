// Plays the engine's mix: reads the ring of shared memory the engine worker
// fills (header [written, read] in frames, data interleaved stereo floats),
// and plays silence when it runs dry rather than anything stale.
class KsoundRingPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const {data, header} = options.processorOptions;
    this.ring = new Float32Array(data);
    this.header = new Int32Array(header);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const written = Atomics.load(this.header, 0);
    let read = Atomics.load(this.header, 1);
    for (let i = 0; i < left.length; i++) {
      if (read < written) {
        const at = (2 * read) % this.ring.length;
        left[i] = this.ring[at];
        right[i] = this.ring[at + 1];
        read++;
      } else {
        left[i] = right[i] = 0;
      }
    }
    Atomics.store(this.header, 1, read);
    return true;
  }
}

registerProcessor('ksound-ring-player', KsoundRingPlayer);
