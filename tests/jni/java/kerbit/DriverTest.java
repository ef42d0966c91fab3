package kerbit;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/**
 * The bridge driven from Java against virtual boards. Tests tagged "board" need exactly one
 * board, those tagged "noBoard" none.
 */
class DriverTest {
    private static final byte lowBlock = 0;
    private static final byte highBlock = -128; // 0x80

    // The reference cells of NAND( A, B ) in block 0x00 and in block 0x80.
    private static final byte lowRow = 8;
    private static final byte lowColumn = 9;
    private static final byte highRow = 19;
    private static final byte highColumn = 2;

    // What the buffers hold before an exchange, so that bytes left alone can be told apart.
    private static final byte untouched = 0x5a;

    private final List<Integer> openHandles = new ArrayList<>();

    @AfterEach
    void closeWhatIsStillOpen() {
        for (int handle : openHandles) {
            Driver.jKerbitClose(handle);
        }
    }

    @AfterAll
    static void writeExpectedTrace() throws IOException {
        ExpectedTrace.write();
    }

    @Test
    @Tag("board")
    @Tag("noBoard")
    void checkAlwaysAnswersZero() {
        assertEquals(0, Driver.jKerbitCheck());
    }

    @Test
    @Tag("noBoard")
    void openWithoutBoardFailsAndLeavesZeroInTheHolder() {
        Handle holder = new Handle();
        holder.handle = 1234;
        assertEquals(Driver.KERBIT_OPEN_FAILED, Driver.jKerbitOpen(holder, "Kerbit0"));
        assertEquals(0, holder.handle);
    }

    @Test
    @Tag("board")
    void openBindsTheBoardAndReusesAnOpenName() {
        int handle = open("Kerbit0");
        assertNotEquals(0, handle);

        Handle again = new Handle();
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitOpen(again, "Kerbit0"));
        assertEquals(handle, again.handle);

        Handle other = new Handle();
        other.handle = 99;
        assertEquals(Driver.KERBIT_OPEN_FAILED, Driver.jKerbitOpen(other, "Kerbit1"));
        assertEquals(0, other.handle);

        assertEquals(Driver.KERBIT_OK, Driver.jKerbitClose(handle));
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitClose(handle));
        openHandles.clear();
        assertEquals(Driver.KERBIT_INVALID_HANDLE, Driver.jKerbitClose(handle));
    }

    @Test
    @Tag("board")
    void bufferOfEachLengthGetsTheResultBytes() {
        int handle = open("Kerbit0");
        byte[] inputs = nandVectors(32);
        setCell(handle, lowBlock, lowRow, lowColumn, inputs);

        record Case(int length, int status, int filled) {}
        Case[] cases = {new Case(32, Driver.KERBIT_OK, 32), new Case(40, Driver.KERBIT_IO_FAILED, 32),
            new Case(16, Driver.KERBIT_OK, 16)};
        List<Executable> checks = new ArrayList<>();
        for (Case c : cases) {
            Buffer holder = untouchedBuffer(c.length);
            int status = Driver.jKerbitGetOutput(handle, lowBlock, holder);
            ExpectedTrace.exchange(lowBlock, false, lowRow, lowColumn, inputs,
                    Arrays.copyOf(holder.buffer, c.filled));
            String name = c.length + "-byte buffer";
            checks.add(() -> assertEquals(c.status, status, name));
            checks.add(() -> assertNandResults(inputs, holder.buffer, c.filled, name));
        }
        assertAll(checks);
    }

    @Test
    @Tag("board")
    void blockMinus128AddressesBlock0x80() {
        int handle = open("Kerbit0");
        byte[] inputs = nandVectors(32);
        setCell(handle, highBlock, highRow, highColumn, inputs);
        // Any state but 0 switches the BiCM on.
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetBiCMState(handle, highBlock, (byte) 0xff));

        Buffer lowHolder = untouchedBuffer(32);
        assertEquals(Driver.KERBIT_INVALID_ROW, Driver.jKerbitGetOutput(handle, lowBlock, lowHolder));
        assertNandResults(inputs, lowHolder.buffer, 0, "block 0x00, which holds no settings");

        Buffer holder = untouchedBuffer(32);
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitGetOutput(handle, highBlock, holder));
        ExpectedTrace.exchange(highBlock, true, highRow, highColumn, inputs, holder.buffer);
        assertNandResults(inputs, holder.buffer, 32, "block 0x80");
    }

    @Test
    @Tag("board")
    void otherBlocksAreRefused() {
        int handle = open("Kerbit0");
        byte[] bytes = {1, 2, 3};
        List<Executable> checks = new ArrayList<>();
        for (byte block : new byte[] {1, 0x40, 0x7f, (byte) 0x81, (byte) 0xff}) {
            Buffer holder = untouchedBuffer(8);
            int[] statuses = {Driver.jKerbitSetRow(handle, block, bytes),
                Driver.jKerbitSetColumn(handle, block, bytes), Driver.jKerbitSetInput(handle, block, bytes),
                Driver.jKerbitSetBiCMState(handle, block, (byte) 1),
                Driver.jKerbitGetOutput(handle, block, holder)};
            String name = "block " + block;
            checks.add(() -> assertArrayEquals(new int[] {2, 2, 2, 2, 2}, statuses, name));
            checks.add(() -> assertArrayEquals(untouchedBuffer(8).buffer, holder.buffer, name));
        }
        assertAll(checks);
    }

    @Test
    @Tag("board")
    void unknownHandlesAreRefused() {
        int handle = open("Kerbit0");
        setCell(handle, lowBlock, lowRow, lowColumn, nandVectors(4));
        List<Executable> checks = new ArrayList<>();
        for (int unknown : new int[] {0, -1, handle + 1000}) {
            Buffer holder = untouchedBuffer(4);
            int[] statuses = {Driver.jKerbitSetRow(unknown, lowBlock, new byte[] {lowRow}),
                Driver.jKerbitSetBiCMState(unknown, lowBlock, (byte) 1),
                Driver.jKerbitGetOutput(unknown, lowBlock, holder),
                // The handle is judged before the block.
                Driver.jKerbitGetOutput(unknown, (byte) 1, holder), Driver.jKerbitClose(unknown)};
            String name = "handle " + unknown;
            checks.add(() -> assertArrayEquals(new int[] {1, 1, 1, 1, 1}, statuses, name));
            checks.add(() -> assertArrayEquals(untouchedBuffer(4).buffer, holder.buffer, name));
        }
        assertAll(checks);
    }

    @Test
    @Tag("board")
    void arraysGivenToTheSettersStayAsTheyWere() {
        int handle = open("Kerbit0");
        byte[] rows = {lowRow, 1, 2};
        byte[] columns = {lowColumn};
        byte[] inputs = nandVectors(32);
        byte[][] copies = {rows.clone(), columns.clone(), inputs.clone()};
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetRow(handle, lowBlock, rows));
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetColumn(handle, lowBlock, columns));
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetInput(handle, lowBlock, inputs));

        // One column pairs only the first row: a single cell.
        Buffer holder = untouchedBuffer(32);
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitGetOutput(handle, lowBlock, holder));
        ExpectedTrace.exchange(lowBlock, false, lowRow, lowColumn, inputs, holder.buffer);
        assertAll(() -> assertArrayEquals(copies[0], rows, "rows"),
                () -> assertArrayEquals(copies[1], columns, "columns"),
                () -> assertArrayEquals(copies[2], inputs, "inputs"));
    }

    @Test
    @Tag("board")
    void noInputVectorsGiveAnEmptyResult() {
        int handle = open("Kerbit0");
        byte[] inputs = {};
        setCell(handle, lowBlock, lowRow, lowColumn, inputs);
        Buffer empty = new Buffer(0);
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitGetOutput(handle, lowBlock, empty));
        ExpectedTrace.exchange(lowBlock, false, lowRow, lowColumn, inputs, empty.buffer);

        Buffer holder = untouchedBuffer(4);
        assertEquals(Driver.KERBIT_IO_FAILED, Driver.jKerbitGetOutput(handle, lowBlock, holder));
        ExpectedTrace.exchange(lowBlock, false, lowRow, lowColumn, inputs, new byte[0]);
        assertArrayEquals(untouchedBuffer(4).buffer, holder.buffer);
    }

    @Test
    @Tag("board")
    void nullArgumentsGiveStatus21AndChangeNothing() {
        // Had this open taken the only board, Kerbit1 would find none free.
        assertEquals(Driver.KERBIT_NO_MEMORY, Driver.jKerbitOpen(null, "Kerbit0"));
        int handle = open("Kerbit1");

        Handle holder = new Handle();
        holder.handle = 77;
        assertEquals(Driver.KERBIT_NO_MEMORY, Driver.jKerbitOpen(holder, null));
        assertEquals(77, holder.handle);

        setCell(handle, lowBlock, lowRow, lowColumn, nandVectors(2));
        Buffer noArray = new Buffer();
        int[] statuses = {Driver.jKerbitSetRow(handle, lowBlock, null),
            Driver.jKerbitSetColumn(handle, lowBlock, null), Driver.jKerbitSetInput(handle, lowBlock, null),
            Driver.jKerbitGetOutput(handle, lowBlock, null),
            Driver.jKerbitGetOutput(handle, lowBlock, noArray)};
        assertArrayEquals(new int[] {21, 21, 21, 21, 21}, statuses);
        assertNull(noArray.buffer);

        // The settings made before are still in place.
        Buffer result = untouchedBuffer(2);
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitGetOutput(handle, lowBlock, result));
        ExpectedTrace.exchange(lowBlock, false, lowRow, lowColumn, nandVectors(2), result.buffer);
        assertNandResults(nandVectors(2), result.buffer, 2, "after the null arguments");
    }

    private int open(String name) {
        Handle holder = new Handle();
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitOpen(holder, name), "open " + name);
        openHandles.add(holder.handle);
        return holder.handle;
    }

    private static void setCell(int handle, byte block, byte row, byte column, byte[] inputs) {
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetRow(handle, block, new byte[] {row}));
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetColumn(handle, block, new byte[] {column}));
        assertEquals(Driver.KERBIT_OK, Driver.jKerbitSetInput(handle, block, inputs));
    }

    // Inputs A (bit 1) and B (bit 0) counting 00, 01, 10, 11 over and over.
    private static byte[] nandVectors(int count) {
        byte[] inputs = new byte[count];
        for (int i = 0; i < count; ++i) {
            inputs[i] = (byte) (i % 4);
        }
        return inputs;
    }

    private static Buffer untouchedBuffer(int length) {
        Buffer holder = new Buffer(length);
        Arrays.fill(holder.buffer, untouched);
        return holder;
    }

    // The first `filled` bytes carry NAND( A, B ) of their vector as Y0 (bit 1); the rest
    // of the buffer is as it was before the exchange.
    private static void assertNandResults(byte[] inputs, byte[] buffer, int filled, String name) {
        for (int i = 0; i < buffer.length; ++i) {
            if (i < filled) {
                int expected = inputs[i] == 3 ? 0 : 1;
                assertEquals(expected, (buffer[i] >> 1) & 1, name + ": Y0 of vector " + i);
            } else {
                assertEquals(untouched, buffer[i], name + ": byte " + i + " must stay untouched");
            }
        }
    }
}
