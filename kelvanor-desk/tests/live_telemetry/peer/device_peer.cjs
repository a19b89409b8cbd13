// A publishing device for the live link's tests: a real WebRTC peer (werift) on the loopback.
// It reads one line from standard input, {"offer": sdp}, answers with {"answer": sdp} on
// standard output, opens the pre-negotiated telemetry channel, waits for the subscriber's "ack"
// and then sends the frames of a file (each frame a 4-byte little-endian length and its bytes).
// Standard output also reports {"acked": true} and {"sent": n}.
//
// node device_peer.cjs '{"label":"telemetry","id":7,"frames":"/path","mode":"all",
//                        "count":0,"interval_ms":0}'
// Modes: "all" sends every frame and keeps the link open; "stamped" does the same and writes
// the send time (the monotonic clock in nanoseconds, 8 bytes little-endian) into the first
// bytes of each frame; "timed" does the same without touching the frames and reports each
// frame's send time instead, {"frame": i, "at": "ns"} on the monotonic clock; "silent" sends `count` frames and
// then stays connected without sending; "close" sends `count` frames and then closes the peer
// connection; "exit" sends `count` frames and then ends the process without closing anything.
// The device ends when its standard input closes: the test that started it has gone, perhaps
// without stopping it, and an open peer connection would otherwise keep node running for good.
// werift comes from the unpacked package tree, named by NODE_PATH.
const { readFileSync } = require("node:fs");
const readline = require("node:readline");
const { RTCPeerConnection } = require("werift");

const config = JSON.parse(process.argv[2]);

function readFrames(path) {
  const bytes = readFileSync(path);
  const frames = [];
  for (let at = 0; at + 4 <= bytes.length; ) {
    const length = bytes.readUInt32LE(at);
    frames.push(bytes.subarray(at + 4, at + 4 + length));
    at += 4 + length;
  }
  return frames;
}

function report(record) {
  process.stdout.write(JSON.stringify(record) + "\n");
}

// Only loopback candidates: nothing of the test leaves the machine.
function loopbackOnly(sdp) {
  return sdp
    .split("\r\n")
    .filter((line) => !line.startsWith("a=candidate:") || line.includes(" 127.0.0.1 "))
    .join("\r\n");
}

const frames = config.frames ? readFrames(config.frames) : [];
const pc = new RTCPeerConnection({
  iceServers: [],
  iceUseIpv6: false,
  iceInterfaceAddresses: { udp4: "127.0.0.1" },
  iceAdditionalHostAddresses: ["127.0.0.1"],
  iceFilterCandidatePair: (pair) => pair.remoteCandidate.host === "127.0.0.1",
});

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function publish(channel) {
  const whole = config.mode === "all" || config.mode === "stamped" || config.mode === "timed";
  const limit = whole ? frames.length : Math.min(config.count, frames.length);
  let sent = 0;
  for (; sent < limit; ++sent) {
    if (config.mode === "stamped") {
      frames[sent].writeBigUInt64LE(process.hrtime.bigint(), 0);
    }
    if (config.mode === "timed") {
      report({ frame: sent, at: String(process.hrtime.bigint()) });
    }
    channel.send(frames[sent]);
    if (config.interval_ms > 0) {
      await wait(config.interval_ms);
    } else if (sent % 64 === 63) {
      await wait(0);
    }
  }
  report({ sent });
  // The wait lets a lost packet be sent again (the peer's SCTP retransmits after 1 s).
  if (config.mode === "close") {
    await wait(1500);
    await pc.close();
  } else if (config.mode === "exit") {
    await wait(1500);
    process.exit(0);
  }
}

async function answer(offer) {
  await pc.setRemoteDescription({ type: "offer", sdp: offer });
  const local = await pc.createAnswer();
  await pc.setLocalDescription(local);
  while (pc.iceGatheringState !== "complete") {
    await wait(10);
  }
  const channel = pc.createDataChannel(config.label, {
    negotiated: true,
    id: config.id,
    ordered: true,
  });
  channel.onMessage.subscribe((message) => {
    if (message.toString() === "ack") {
      report({ acked: true });
      publish(channel);
    }
  });
  report({ answer: loopbackOnly(pc.localDescription.sdp) });
}

const lines = readline.createInterface({ input: process.stdin });
lines.on("close", () => process.exit(0));
lines.on("line", (line) => {
  const request = JSON.parse(line);
  if (request.offer) {
    answer(request.offer).catch((error) => {
      report({ error: String(error) });
    });
  }
});
