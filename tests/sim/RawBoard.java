import java.io.IOException;
import java.io.RandomAccessFile;

/** Talks to board 0 from inside a JVM: one exchange on circuit 11's reference cell. */
public class RawBoard {
    public static void main(String[] args) throws IOException {
        try (RandomAccessFile board = new RandomAccessFile("/dev/kerbit0", "rw")) {
            for (byte[] packet : new byte[][] {{0x30}, {0x60}, {0x00, 8}, {0x10, 9}, {0x20, 0, 3}}) {
                board.write(packet);
            }
            byte[] answer = new byte[2];
            System.out.printf("read %d %02x %02x%n", board.read(answer), answer[0], answer[1]);
        }
        try (RandomAccessFile absent = new RandomAccessFile("/dev/kerbit1", "rw")) {
            System.out.println("kerbit1 opened");
        } catch (IOException e) {
            System.out.println("kerbit1 absent");
        }
    }
}
