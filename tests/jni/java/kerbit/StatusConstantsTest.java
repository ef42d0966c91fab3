package kerbit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** Driver's status constants are exactly the statuses of the C header (kerbit.header). */
class StatusConstantsTest {
    @Test
    @Tag("board")
    @Tag("noBoard")
    void javaConstantsEqualTheHeaderStatuses() throws IOException, IllegalAccessException {
        String header = Files.readString(Path.of(System.getProperty("kerbit.header")));
        Map<String, Integer> cStatuses = new TreeMap<>();
        Matcher entry = Pattern.compile("\\b(KERBIT_[A-Z_]+)\\s*=\\s*(\\d+)").matcher(header);
        while (entry.find()) {
            cStatuses.put(entry.group(1), Integer.valueOf(entry.group(2)));
        }
        assertFalse(cStatuses.isEmpty(), "no statuses found in the header");

        Map<String, Integer> javaStatuses = new TreeMap<>();
        for (Field field : Driver.class.getFields()) {
            if (field.getName().startsWith("KERBIT_") && Modifier.isStatic(field.getModifiers())) {
                javaStatuses.put(field.getName(), field.getInt(null));
            }
        }
        assertEquals(cStatuses, javaStatuses);
    }
}
