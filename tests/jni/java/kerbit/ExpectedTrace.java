package kerbit;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The packets and answers the virtual board should have traced for the exchanges a test made,
 * in the trace's own form without the time: "NODE > LENGTH HEX" and "NODE < LENGTH HEX", with
 * "??" for an answer byte the test never saw. Written only when the system property
 * kerbit.expectedTrace names a file; the wrapper that ran the test compares it with the trace.
 */
final class ExpectedTrace {
    private static final int node = 0;
    private static final int vectorsPerPacket = 32;
    private static final List<String> lines = new ArrayList<>();

    private ExpectedTrace() {}

    /**
     * One exchange with a single cell. answer holds the result bytes the test received; those
     * past its length are unknown.
     */
    static void exchange(byte block, boolean bicmOn, byte row, byte column, byte[] inputs,
            byte[] answer) {
        packet(block == 0 ? 0x30 : 0x40);
        packet(bicmOn ? 0x50 : 0x60);
        packet(0x00, row);
        packet(0x10, column);
        int vector = 0;
        do {
            int count = Math.min(vectorsPerPacket, inputs.length - vector);
            byte[] chunk = new byte[1 + count];
            chunk[0] = 0x20;
            System.arraycopy(inputs, vector, chunk, 1, count);
            sent(chunk);
            // The board sends nothing to an input packet without vectors.
            if (count > 0) {
                lines.add(node + " < " + count + " " + answerHex(answer, vector, count));
            }
            vector += count;
        } while (vector < inputs.length);
    }

    static void write() throws IOException {
        String path = System.getProperty("kerbit.expectedTrace");
        if (path != null) {
            Files.write(Path.of(path), lines, StandardCharsets.US_ASCII);
        }
    }

    private static void packet(int... bytes) {
        byte[] packet = new byte[bytes.length];
        for (int i = 0; i < bytes.length; ++i) {
            packet[i] = (byte) bytes[i];
        }
        sent(packet);
    }

    private static void sent(byte[] packet) {
        lines.add(node + " > " + packet.length + " " + hex(packet));
    }

    private static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < bytes.length; ++i) {
            text.append(String.format("%02x", bytes[i] & 0xff));
        }
        return text.length() == 0 ? "-" : text.toString();
    }

    private static String answerHex(byte[] answer, int first, int count) {
        StringBuilder text = new StringBuilder();
        for (int i = first; i < first + count; ++i) {
            text.append(i < answer.length ? String.format("%02x", answer[i] & 0xff) : "??");
        }
        return text.toString();
    }
}
